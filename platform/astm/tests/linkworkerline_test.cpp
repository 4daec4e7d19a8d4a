// A line the link cannot open says why in the link's log: once, not at every try, and again when the
// reason changes (a device that went away, then one that refuses its user), so the log names what keeps
// the line down now.
#include "platform/astm/linkworker.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace platform::astm;
using namespace std::chrono_literals;

namespace {

// Refuses to open, each try with the next reason of its script (the last one over and over).
class RefusingTransport : public LinkTransport {
 public:
  explicit RefusingTransport(std::deque<QString> reasons) : m_reasons(std::move(reasons)) {}
  bool open() override {
    std::lock_guard lock(m_mutex);
    m_why = m_reasons.front();
    if (m_reasons.size() > 1) m_reasons.pop_front();
    return false;
  }
  void close() override {}
  bool isOpen() const override { return false; }
  void write(const QByteArray&) override {}
  QByteArray read() override { return {}; }
  void wait(int timeoutMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2))); }
  QString lastError() const override {
    std::lock_guard lock(m_mutex);
    return m_why;
  }
  QString name() const override { return QStringLiteral("lis-line"); }

 private:
  mutable std::mutex m_mutex;
  std::deque<QString> m_reasons;
  QString m_why;
};

class NoSink : public ReceptionSink {
 public:
  void receptionArrived(const QList<QByteArray>&, ReceptionEnd) override {}
  QString messagesReceived(const QList<QList<QByteArray>>&) override { return {}; }
  void answerSettled(bool) override {}
};

TEST(LinkWorkerLine, ALineThatCannotBeOpenedSaysWhyOnceAndAgainWhenTheReasonChanges) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString logPath = dir.filePath(QStringLiteral("LIS.log"));
  NoSink sink;
  LinkWorker worker(sink);
  ASSERT_TRUE(worker.log().setPath(logPath));
  // Tried at once, then every reopen interval: the first two tries fail alike, the third otherwise.
  worker.attach(std::make_unique<RefusingTransport>(
      std::deque<QString>{QStringLiteral("no such device"), QStringLiteral("no such device"), QStringLiteral("permission denied")}));
  EXPECT_EQ(worker.lineProblem(), QStringLiteral("no such device"));
  // The third try comes two reopen intervals after the first; nothing else moves meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + 20 * std::chrono::milliseconds(LinkWorker::kReopenIntervalMs);
  while (worker.lineProblem() != QStringLiteral("permission denied") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(worker.lineProblem(), QStringLiteral("permission denied"));
  worker.log().setPath(QString());

  QFile log(logPath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLocal8Bit(log.readAll());
  EXPECT_EQ(text.count(QStringLiteral("cannot open lis-line: no such device")), 1) << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("cannot open lis-line: permission denied")), 1) << text.toStdString();
  EXPECT_LT(text.indexOf(QStringLiteral("no such device")), text.indexOf(QStringLiteral("permission denied")));
}

}  // namespace
