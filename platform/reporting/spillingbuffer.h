#pragma once
// Bytes kept in memory while they are few and in an unnamed temporary file beyond that: a device to
// write a document of any length into and read it back, that touches the temporary folder only for a
// long one. It opens for reading and writing; the bytes move into the file, once, when a write would
// take them past the memory limit. A write that the temporary folder cannot take fails (-1) and the
// device keeps the reason (errorString(), failure()); every later write fails too.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace reporting {

class SpillingBuffer : public QIODevice {
 public:
  explicit SpillingBuffer(qint64 memoryLimit);
  ~SpillingBuffer() override;

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 position) override;

  // Whether the bytes have moved into the temporary file.
  bool spilled() const { return m_file != nullptr; }
  // Why a write failed; empty while every write went through.
  const QString& failure() const { return m_failure; }
  // Hands what was written to the temporary file's system; false (and the reason kept) when that failed.
  bool flush();

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 size) override;

 private:
  bool spill();
  qint64 fail(const QString& reason);

  qint64 m_memoryLimit;
  QByteArray m_memory;
  std::unique_ptr<QTemporaryFile> m_file;
  QString m_failure;
};

}  // namespace reporting
