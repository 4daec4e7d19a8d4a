#pragma once
// The LIS manager against the LIS simulator over a pseudo-terminal: the demo databases, the LIS
// settings of the configuration row, the command object from the Factory (on its own thread) with
// the session parts given, and a recorder of every LIS event. Timers on both sides run at a tenth
// of the standard's, so a lost reply costs 1.5 s instead of 15 s.
#include "database/tests/strongboxtestdatabase.h"
#include "lis/manager/factory.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/singletons.h"
#include "platform/astm/astmsingletons.h"
#include "platform/core/settingsstore.h"
#include "tools/lissim/lissimulator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace hostlink::testsupport {

class Recorder : public platform::ISubscriber {
 public:
  struct Event {
    int32_t id;
    QVariant data;
  };
  QList<Event> events;
  // Told of every event as it arrives (on the thread that pumps the events).
  std::function<void(const Event&)> onEvent;
  bool OnPublisherEvent(int32_t id, QVariant& data) override {
    events << Event{id, data};
    if (onEvent) onEvent(events.last());
    return true;
  }
  QList<int32_t> ids() const {
    QList<int32_t> out;
    for (const auto& e : events) out << e.id;
    return out;
  }
  QList<int32_t> errorNumbers() const {
    QList<int32_t> out;
    for (const auto& e : events)
      if (e.id == LIS_MGR_EVENT_ERROR || e.id == LIS_MGR_EVENT_QUERY_ERROR) out << e.data.value<typeErrorInfo>().Number;
    return out;
  }
};

// Handles this thread's queued events (the LIS events come that way) until `done` or the time is up.
inline bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (done()) return true;
    QThread::msleep(5);
  }
  return false;
}

inline lissim::SimulatorOptions lineSimOptions() {
  lissim::SimulatorOptions o;
  o.timeScale = 0.1;
  o.password = QStringLiteral("Secret");
  o.receiverId = QStringLiteral("VL1000");
  return o;
}

class LisLineFixture : public ::testing::Test {
 protected:
  explicit LisLineFixture(Command::Parts parts)
      : sim(lineSimOptions(), [](const QString& line) {
          if (qEnvironmentVariableIsSet("VL_LISSIM_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(line));
        }) {
    Singletons::resetForTests();
    platform::astm::ASTMSingletons::resetForTests();
    platform::astm::ASTMSingletons().Link()->setTimers(platform::astm::LinkTimers{}.scaled(0.1));
    platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", sim.devicePath());
    configure(false, false);
    Factory::setParts(std::move(parts));
    for (int32_t id = 1; id <= 8; ++id) channel->Subscribe(&recorder, id);
    command = Factory().Command();
  }
  ~LisLineFixture() override {
    command->ShutdownLIS();
    command.reset();
    Factory::resetForTests();
    Factory::setParts({});
    platform::astm::ASTMSingletons::resetForTests();
    Singletons::resetForTests();
  }

  void configure(bool testMode, bool diagnostics) {
    db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISPassword = 'Secret', IC_LISSenderID = 'VL1000', "
                              "IC_LISReceiverID = 'LIS', IC_LISConnStr = 'N81', IC_LISBaudRate = 9600, "
                              "IC_LISComPort = 1, IC_TestModeOn = ?, IC_LISDiagnostics = ?"),
               {testMode ? -1 : 0, diagnostics ? -1 : 0});
  }

  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 15000) { return pumpEventsUntil(done, timeoutMs); }
  bool pumpUntilEvent(int32_t id, int timeoutMs = 15000) {
    return pumpUntil([&] { return recorder.ids().contains(id); }, timeoutMs);
  }
  // The dictionary of result ids a send is given: each id under itself.
  static platform::astm::RecordPtr ids(const QList<int32_t>& list) {
    auto d = platform::astm::RecordDictionary::create();
    for (int32_t id : list) addField(*d, id, QVariant(id));
    return d;
  }
  // A record of the fields, as the record layer hands one over.
  static platform::astm::RecordPtr record(std::initializer_list<std::pair<int32_t, QString>> fields) {
    auto r = platform::astm::RecordDictionary::create();
    for (const auto& [key, value] : fields) addField(*r, key, value);
    return r;
  }
  // Out of line: inlined into a loop, g++ 12 takes the key's text alternative for uninitialised.
  [[gnu::noinline]] static void addField(platform::astm::RecordDictionary& d, int32_t key, const QVariant& value) {
    d.addField(key, value);
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  lissim::LisSimulator sim;
  std::shared_ptr<platform::IEventChannel> channel = platform::EventChannelFactory::CreateEventChannel();
  Recorder recorder;
  std::shared_ptr<ILISMgrCommand> command;
};

}  // namespace hostlink::testsupport
