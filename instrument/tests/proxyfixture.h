#pragma once
// The proxy wired to a wrapper in test-file mode: what a test feeds is appended to the input file
// and handled at once by processInput, what the proxy answers is read back from the output file.
// Every publication on the new-data and error channels lands in one ordered log.
#include "instrument/iperror.h"
#include "instrument/tests/proxywiring.h"
#include "platform/serial/commwrapperfactory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace instrument::testing {

class ProxyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    inputPath = dir.filePath(QStringLiteral("from-analyser"));
    outputPath = dir.filePath(QStringLiteral("to-analyser"));
    for (const QString& path : {inputPath, outputPath}) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(platform::serial::CommWrapper::kModeTestFiles);
    wrapper->setTestInputFile(inputPath);
    wrapper->setTestOutputFile(outputPath);
    ASSERT_TRUE(wrapper->OpenPort());
    proxy = std::make_unique<ProxyWiring>(wrapper);
    manager = proxy->manager;
    command = proxy->command;
  }

  void TearDown() override {
    command.reset();
    manager.reset();
    proxy.reset();
  }

  void enterRun() {
    ASSERT_TRUE(command->SetIPMode(RUN));
    ASSERT_EQ(sent(), QByteArray("G"));
  }

  void feed(const QByteArray& bytes) {
    QFile f(inputPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
    f.close();
    wrapper->processInput();
  }

  // What the proxy sent since the last call.
  QByteArray sent() {
    QFile f(outputPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    const QByteArray fresh = all.mid(m_sentSeen);
    m_sentSeen = all.size();
    return fresh;
  }

  std::vector<Published> take() {
    std::vector<Published> taken;
    taken.swap(proxy->log);
    return taken;
  }
  Recorder& records() { return proxy->records; }

  // The log as short names: records by event id, errors by number.
  static QStringList names(const std::vector<Published>& entries) {
    QStringList out;
    for (const Published& p : entries) {
      out.append(p.isError ? QStringLiteral("E%1").arg(static_cast<uint32_t>(p.errorNumber()), 0, 16)
                           : QStringLiteral("N%1").arg(p.id));
    }
    return out;
  }

  QTemporaryDir dir;
  QString inputPath;
  QString outputPath;
  std::shared_ptr<platform::serial::CommWrapper> wrapper;
  std::unique_ptr<ProxyWiring> proxy;
  std::shared_ptr<IIPManager> manager;
  std::shared_ptr<IIPCommand> command;

 private:
  qsizetype m_sentSeen = 0;
};

inline QByteArray hex(int value, int digits) {
  const uint32_t masked = digits >= 8 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value) & ((1u << (4 * digits)) - 1);
  return QByteArray::number(masked, 16).toUpper().rightJustified(digits, '0');
}

// A status body laid out by body position, its checksum byte appended after position 230.
class StatusBody {
 public:
  explicit StatusBody(int sequence) : m_digits(230, '0') {
    put(1, "CD");
    put(3, hex(sequence, 2));
  }
  StatusBody& put(int position, const QByteArray& digits) {
    m_digits.replace(position - 1, digits.size(), digits);
    return *this;
  }
  StatusBody& byte(int position, int value) { return put(position, hex(value, 2)); }
  StatusBody& word(int position, int value) { return put(position, hex(value, 4)); }
  StatusBody& count(int position, int value) { return put(position, hex(value, 6)); }
  StatusBody& statusByte(int index, int value) { return byte(155 + 2 * index, value); }
  StatusBody& temperatures(int value) {
    for (int i = 0; i < 8; ++i) word(123 + 4 * i, value + i);
    return *this;
  }

  // The first `length` digits, the last two of them the checksum byte (a body ends where the
  // analyser stops sending; the fields it does not reach read 0).
  QByteArray body(int length = 232) const {
    const QByteArray digits = m_digits.left(length - 2);
    int sum = 0;
    for (int i = 2; i < digits.size(); i += 2) sum += digits.mid(i, 2).toInt(nullptr, 16);
    return digits + hex((256 - sum % 256) % 256, 2);
  }
  QByteArray message(int length = 232) const { return QByteArray("s") + body(length) + char(26); }

 private:
  QByteArray m_digits;
};

}  // namespace instrument::testing
