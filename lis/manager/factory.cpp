#include "lis/manager/factory.h"

#include "lis/manager/processorders.h"
#include "lis/manager/processresults.h"
#include "lis/manager/singletons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <mutex>

namespace hostlink {

namespace {

// An event channel that hands every publication to the channel's own thread.
class QueuedEventChannel : public platform::IEventChannel {
 public:
  // On the channel's own thread: every publication still on its way is delivered now, before the caller
  // goes on (a host that stops hears every note the manager made). Elsewhere it does nothing.
  void deliverQueued() {
    if (QThread::currentThread() == m_home->thread())
      QCoreApplication::sendPostedEvents(m_home.get(), QEvent::MetaCall);
  }

  explicit QueuedEventChannel(std::shared_ptr<platform::IEventChannel> target)
      : m_target(std::move(target)), m_home(std::make_unique<QObject>()) {}
  int32_t Subscribe(platform::ISubscriber* s, int32_t id) override { return m_target->Subscribe(s, id); }
  bool Unsubscribe(int32_t id, int32_t cookie) override { return m_target->Unsubscribe(id, cookie); }
  bool Publish(int32_t lEventID, QVariant& vData) override {
    if (QThread::currentThread() == m_home->thread()) return m_target->Publish(lEventID, vData);
    QMetaObject::invokeMethod(
        m_home.get(),
        [target = m_target, lEventID, data = vData]() mutable { target->Publish(lEventID, data); },
        Qt::QueuedConnection);
    return true;
  }

 private:
  std::shared_ptr<platform::IEventChannel> m_target;
  std::unique_ptr<QObject> m_home;
};

struct ManagerThread {
  Command::Parts parts;
  QThread thread;
  QObject* home = nullptr;  // lives on the thread
  std::unique_ptr<Command> command;
  std::shared_ptr<ILISMgrCommand> proxy;

  // Runs `work` on the manager's thread; waiting, the caller sees what it raised.
  void run(const std::function<void()>& work, bool wait) {
    if (QThread::currentThread() == &thread) {
      work();
      return;
    }
    if (!wait) {
      QMetaObject::invokeMethod(home, work, Qt::QueuedConnection);
      return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        home,
        [&] {
          try {
            work();
          } catch (...) {
            failure = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
  }

  ~ManagerThread() {
    if (command) command->cancelLineCalls();
    run([this] { command.reset(); }, true);
    QMetaObject::invokeMethod(home, [h = home] { delete h; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
};

class CommandProxy : public ILISMgrCommand {
 public:
  explicit CommandProxy(ManagerThread& t) : m_t(t) {}
  void SendResults(const platform::astm::RecordPtr& d) override {
    m_t.run([this, d] { m_t.command->SendResults(d); }, !Singletons::sessionStarted());
  }
  void SendQuery(const QString& a) override {
    m_t.run([this, a] { m_t.command->SendQuery(a); }, !Singletons::sessionStarted());
  }
  void StartLIS(const std::shared_ptr<platform::IEventChannel>& channel) override {
    const auto queued = channel ? std::make_shared<QueuedEventChannel>(channel) : nullptr;
    m_t.run([this, queued] { m_t.command->StartLIS(queued); }, true);
    m_channel = queued;
  }
  void ShutdownLIS() override {
    // The manager's thread may be blocked on the line for as long as the protocol retries.
    m_t.command->cancelLineCalls();
    m_t.run([this] { m_t.command->ShutdownLIS(); }, true);
    // What the session published is heard before the caller goes on to end.
    if (m_channel) m_channel->deliverQueued();
  }
  void SetLogMode() override { m_t.run([this] { m_t.command->SetLogMode(); }, true); }
  bool InSessionFlag() const override { return Singletons::inSession(); }
  void TESTReceiveLISData(const QString& type, const platform::astm::RecordPtr& d) override {
    m_t.run([this, type, d] { m_t.command->TESTReceiveLISData(type, d); }, true);
  }

 private:
  ManagerThread& m_t;
  std::shared_ptr<QueuedEventChannel> m_channel;  // of the last StartLIS
};

std::mutex g_mutex;
std::unique_ptr<ManagerThread>& slot() {
  static std::unique_ptr<ManagerThread> t;
  return t;
}
Command::Parts& pendingParts() {
  static Command::Parts parts;
  return parts;
}

}  // namespace

std::shared_ptr<ILISMgrCommand> Factory::Command() const {
  std::lock_guard lock(g_mutex);
  auto& t = slot();
  if (!t) {
    t = std::make_unique<ManagerThread>();
    t->thread.setObjectName(QStringLiteral("LIS manager"));
    t->home = new QObject;
    t->home->moveToThread(&t->thread);
    t->thread.start();
    ManagerThread* raw = t.get();
    Command::Parts parts = pendingParts();
    if (!parts.results) parts.results = [] { return std::make_unique<ProcessResults>(); };
    if (!parts.orders) parts.orders = [] { return std::make_unique<ProcessOrders>(); };
    raw->run([raw, parts] { raw->command = std::make_unique<hostlink::Command>(parts); }, true);
    raw->proxy = std::make_shared<CommandProxy>(*raw);
  }
  return t->proxy;
}

void Factory::setParts(hostlink::Command::Parts parts) {
  std::lock_guard lock(g_mutex);
  pendingParts() = std::move(parts);
}

void Factory::EndProcess() {
  std::lock_guard lock(g_mutex);
  slot().reset();
}

void Factory::resetForTests() { EndProcess(); }

}  // namespace hostlink
