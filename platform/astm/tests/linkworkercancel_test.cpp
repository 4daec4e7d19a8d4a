// A caller blocked on the link by a busy or silent LIS is let go at once when the link is cancelled
// from another thread: asking for the line, sending a message, waiting for a query's answer. The
// protocol's timers are stretched to many minutes, so only the cancel can end those calls in time. And
// a caller stalled in the check before a last frame past the reply timer (a host frozen meanwhile)
// finds its message ended as the LIS's giving up, not as a note it failed to write.
#include "platform/astm/linktext.h"
#include "platform/astm/linkworker.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

using namespace platform::astm;
using namespace std::chrono_literals;

namespace {

// How the LIS on the far side answers.
enum class Lis {
  Silent,           // answers nothing
  Busy,             // NAK to every ENQ
  Contention,       // its own ENQ to every ENQ
  GrantsThenSilent, // ACK to ENQ, nothing to frames
  Cooperative       // ACK to ENQ and to every frame
};

// The far side's line, shared by the test and the transport the link owns.
class FarSide {
 public:
  void setLis(Lis lis) {
    std::lock_guard lock(m_mutex);
    m_lis = lis;
  }
  // What the link wrote, as read by a person.
  QString written() const {
    std::lock_guard lock(m_mutex);
    return LinkText::readable(m_written);
  }
  bool waitForWritten(const QString& readableEnd) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 30s, [&] { return LinkText::readable(m_written).endsWith(readableEnd); });
  }

  void take(const QByteArray& bytes) {
    std::lock_guard lock(m_mutex);
    m_written += bytes;
    const ControlCharacters cc;
    for (const char c : bytes) {
      const bool enquiry = c == cc.enq;
      const bool frameEnd = c == cc.lf;
      if (enquiry && m_lis == Lis::Busy) m_reply += cc.nak;
      if (enquiry && m_lis == Lis::Contention) m_reply += cc.enq;
      if (enquiry && (m_lis == Lis::GrantsThenSilent || m_lis == Lis::Cooperative)) m_reply += cc.ack;
      if (frameEnd && m_lis == Lis::Cooperative) m_reply += cc.ack;
    }
    m_changed.notify_all();
  }
  QByteArray reply() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_reply, {});
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  Lis m_lis = Lis::Silent;
  QByteArray m_written;
  QByteArray m_reply;
};

class FarSideTransport : public LinkTransport {
 public:
  explicit FarSideTransport(std::shared_ptr<FarSide> far) : m_far(std::move(far)) {}
  bool open() override { return true; }
  void close() override {}
  bool isOpen() const override { return true; }
  void write(const QByteArray& bytes) override { m_far->take(bytes); }
  QByteArray read() override { return m_far->reply(); }
  void wait(int timeoutMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2))); }
  QString lastError() const override { return {}; }
  QString name() const override { return QStringLiteral("far side"); }

 private:
  std::shared_ptr<FarSide> m_far;
};

class AnswerSink : public ReceptionSink {
 public:
  void receptionArrived(const QList<QByteArray>&, ReceptionEnd) override {}
  QString messagesReceived(const QList<QList<QByteArray>>&) override { return {}; }
  void answerSettled(bool answered) override {
    std::lock_guard lock(m_mutex);
    m_settled.push_back(answered);
    m_changed.notify_all();
  }
  // The outcomes of the waits for an answer, once the first has come (empty when none came).
  std::vector<bool> settled() {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 30s, [&] { return !m_settled.empty(); });
    return m_settled;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<bool> m_settled;
};

// Far longer than any bound below: a call that ends in time was ended by the cancel.
const LinkTimers kMinutes = LinkTimers{}.scaled(100);
// Whatever the load, a cancelled call ends long before this; without the cancel it would run for minutes.
constexpr auto kBound = 30s;

class LinkWorkerCancel : public ::testing::Test {
 protected:
  LinkWorkerCancel() {
    worker.setTimers(kMinutes);
    worker.attach(std::make_unique<FarSideTransport>(far));
  }
  // The call on a thread of its own. Should it never end, the link's end at the test's end fails it,
  // so a failing test ends too.
  template <typename Call>
  auto inBackground(Call&& call) {
    std::shared_future<decltype(call())> result = std::async(std::launch::async, std::forward<Call>(call)).share();
    m_running.push_back([result] {});
    return result;
  }
  template <typename T>
  static bool endsInTime(const std::shared_future<T>& call) {
    return call.wait_for(kBound) == std::future_status::ready;
  }

  std::shared_ptr<FarSide> far = std::make_shared<FarSide>();
  AnswerSink sink;

 private:
  std::vector<std::function<void()>> m_running;

 protected:
  LinkWorker worker{sink};
};

struct EstablishCase {
  const char* name;
  Lis lis;
  QString written;  // by the link, the cancel included
};

class CancelWhileEstablishing : public LinkWorkerCancel, public ::testing::WithParamInterface<EstablishCase> {};

TEST_P(CancelWhileEstablishing, TheWaitEndsRefusedAndLaterCallsFailAtOnce) {
  far->setLis(GetParam().lis);
  auto call = inBackground([&] { return worker.establish(); });
  ASSERT_TRUE(far->waitForWritten(QStringLiteral("<ENQ>")));
  worker.cancel();
  ASSERT_TRUE(endsInTime(call));
  EXPECT_FALSE(call.get());
  // An enquiry still unanswered is withdrawn with EOT; a held-off one is simply not sent again.
  EXPECT_EQ(far->written(), GetParam().written);

  // Cancelled: a new call fails at once, without a byte on the line.
  far->setLis(Lis::Cooperative);
  auto again = inBackground([&] { return worker.establish(); });
  ASSERT_TRUE(endsInTime(again));
  EXPECT_FALSE(again.get());
  EXPECT_EQ(far->written(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Lis, CancelWhileEstablishing,
    ::testing::Values(EstablishCase{"Silent", Lis::Silent, QStringLiteral("<ENQ><EOT>")},
                      EstablishCase{"Busy", Lis::Busy, QStringLiteral("<ENQ>")},
                      EstablishCase{"Contention", Lis::Contention, QStringLiteral("<ENQ>")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkWorkerCancel, ResumedTheSameLinkGetsTheLineFromAnLisThatGrantsIt) {
  auto call = inBackground([&] { return worker.establish(); });
  ASSERT_TRUE(far->waitForWritten(QStringLiteral("<ENQ>")));
  worker.cancel();
  ASSERT_TRUE(endsInTime(call));
  EXPECT_FALSE(call.get());

  worker.resume();
  far->setLis(Lis::Cooperative);
  auto again = inBackground([&] { return worker.establish(); });
  ASSERT_TRUE(endsInTime(again));
  EXPECT_TRUE(again.get());
  worker.release();
  EXPECT_TRUE(far->waitForWritten(QStringLiteral("<ENQ><EOT><ENQ><EOT>")));
}

TEST_F(LinkWorkerCancel, AMessageTheLisDoesNotAcknowledgeEndsCancelledAndTheSessionIsGivenBack) {
  far->setLis(Lis::GrantsThenSilent);
  ASSERT_TRUE(worker.establish());
  auto call = inBackground([&] { return worker.send({"H|\\^&", "L|1|N"}); });
  ASSERT_TRUE(far->waitForWritten(QStringLiteral("<CR><LF>")));
  worker.cancel();
  ASSERT_TRUE(endsInTime(call));
  const SendOutcome outcome = call.get();
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.failure, LinkFailure::Cancelled);
  EXPECT_TRUE(far->written().endsWith(QStringLiteral("<CR><LF><EOT>"))) << far->written().toStdString();
}

// The check before a message's last frame runs on the sending caller's thread, the frame held
// meanwhile; answered, the frame goes; cancelled while the check runs, the message ends cancelled and
// its last frame never goes.
TEST_F(LinkWorkerCancel, TheCheckBeforeTheLastFrameRunsOnTheCallersThreadAndACancelMeanwhileKeepsTheFrame) {
  far->setLis(Lis::Cooperative);
  ASSERT_TRUE(worker.establish());
  const QString lastFrame = QStringLiteral("L|1|N");
  std::thread::id checkedOn;
  QString writtenAtCheck;
  const SendOutcome sent = worker.send({"H|\\^&", "L|1|N"}, [&] {
    checkedOn = std::this_thread::get_id();
    writtenAtCheck = far->written();
    return QString();
  });
  EXPECT_TRUE(sent.complete);
  EXPECT_EQ(checkedOn, std::this_thread::get_id());
  EXPECT_FALSE(writtenAtCheck.contains(lastFrame));
  EXPECT_TRUE(far->written().contains(lastFrame));

  std::promise<void> checking;
  std::promise<void> goOn;
  std::shared_future<void> mayGoOn = goOn.get_future().share();
  auto call = inBackground([&] {
    return worker.send({"H|\\^&", "L|1|N"}, [&] {
      checking.set_value();
      mayGoOn.wait();
      return QString();
    });
  });
  ASSERT_EQ(checking.get_future().wait_for(kBound), std::future_status::ready);
  const QString before = far->written();
  worker.cancel();
  goOn.set_value();
  ASSERT_TRUE(endsInTime(call));
  EXPECT_EQ(call.get().failure, LinkFailure::Cancelled);
  const QString after = far->written();
  EXPECT_EQ(after.count(lastFrame), 1) << after.toStdString();  // the first message's alone
  EXPECT_TRUE(after.startsWith(before));
  EXPECT_TRUE(after.endsWith(QStringLiteral("<EOT>"))) << after.toStdString();
}

TEST_F(LinkWorkerCancel, ACheckStalledPastTheReplyTimerEndsTheMessageAsTheLisGivingUp) {
  worker.setTimers(LinkTimers{}.scaled(0.01));
  far->setLis(Lis::Cooperative);
  ASSERT_TRUE(worker.establish());
  const SendOutcome sent = worker.send({"H|\\^&", "R|1|^^^TSH|1.5", "L|1|N"}, [&] {
    // Stalled until the link has given the held frame up (EOT).
    EXPECT_TRUE(far->waitForWritten(QStringLiteral("<EOT>")));
    return QString();
  });
  EXPECT_FALSE(sent.complete);
  EXPECT_EQ(sent.failure, LinkFailure::PeerGaveUp);
  EXPECT_TRUE(sent.heldBecause.isEmpty());
  EXPECT_FALSE(far->written().contains(QStringLiteral("L|1|N"))) << far->written().toStdString();
  EXPECT_EQ(QString::fromLatin1(linkFailureText(sent.failure)),
            QStringLiteral("the LIS gave up waiting for the message's last frame, held back too long"));
}

TEST_F(LinkWorkerCancel, TheWaitForAQuerysAnswerEndsUnanswered) {
  far->setLis(Lis::Cooperative);
  ASSERT_TRUE(worker.establish());
  const SendOutcome sent = worker.send({"H|\\^&", "Q|1|^S1||ALL||||||||O", "L|1|N"});
  ASSERT_TRUE(sent.complete);
  worker.releaseAndAwaitAnswer();
  ASSERT_TRUE(far->waitForWritten(QStringLiteral("<EOT>")));
  worker.cancel();
  EXPECT_EQ(sink.settled(), std::vector<bool>{false});
}

}  // namespace
