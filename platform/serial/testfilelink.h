#pragma once
// Test mode of the wrapper: input is read from one file as it grows, output is appended to another.
#include "platform/serial/bytelink.h"

#include <QFile>
#include <QString>

namespace platform::serial {

class TestFileLink : public ByteLink {
 public:
  TestFileLink(QString inputPath, QString outputPath)
      : m_input(std::move(inputPath)), m_output(std::move(outputPath)) {}

  void open() override;
  void close() override;
  bool isOpen() const override { return m_open; }
  void readAvailable(QByteArray& into) override;
  void write(const QByteArray& bytes) override;
  void waitReadable(int timeoutMs) override;
  int notifyDescriptor() const override { return -1; }

 private:
  QFile m_input;
  QFile m_output;
  bool m_open = false;
};

}  // namespace platform::serial
