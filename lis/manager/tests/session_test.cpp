// The LIS manager end to end: the command object on its own thread, the session manager, the
// record layer and the LIS simulator over a pseudo-terminal, with order and result objects that
// stand in for the database side (their own issue) and record what they were handed.
#include "lis/manager/manager.h"
#include "lis/manager/tests/lislinefixture.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/testing/errorcapture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace hostlink;
using namespace platform::astm;
using hostlink::testsupport::Recorder;

namespace {

struct Seen {
  QStringList patients;
  QStringList orders;
  QList<int32_t> resultsAsked;
};

class RecordingOrders : public IProcessOrders {
 public:
  explicit RecordingOrders(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}
  void Init(const std::shared_ptr<LISMgrDAWrapper>&) override {}
  bool ValidatePatientData(const RecordPtr& p) override {
    m_seen->patients << p->fieldText(PATIENT_PRACTICE_ID);
    return true;
  }
  bool ValidateOrderData(const RecordPtr& o) override {
    m_seen->orders << o->fieldText(ORDER_ACCESSION_NUMBER) + QLatin1Char(':') + o->fieldText(ORDER_TEST_ID);
    Singletons::setLastCreatedSampleId(42);
    return true;
  }

 private:
  std::shared_ptr<Seen> m_seen;
};

// Uploads one result record per id that is below 1000; ids from 1000 on "no longer exist".
class RecordingResults : public IProcessResults {
 public:
  explicit RecordingResults(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}
  void Init() override {}
  bool RetrieveDataToSend(const RecordPtr& ids) override {
    m_ids.clear();
    for (const auto& [key, item] : *ids) {
      const int32_t id = std::get<int32_t>(key);
      m_seen->resultsAsked << id;
      if (id < 1000) m_ids << id;
    }
    return !m_ids.isEmpty();
  }
  RecordPtr BuildResultsData() override {
    auto message = RecordDictionary::create();
    int n = 0;
    for (int32_t id : m_ids) {
      auto r = RecordDictionary::create();
      r->addField(RESULT_RECORD_TYPE, "R");
      r->addField(RESULT_TEST_ID, "TSH");
      r->addField(RESULT_VALUE, "1.0");
      r->addField(RESULT_RECORD_KEY, id);
      auto o = RecordDictionary::create();
      o->addField(ORDER_RECORD_TYPE, "O");
      o->addField(ORDER_ACCESSION_NUMBER, QStringLiteral("ACC%1").arg(id));
      o->addChild("R1", r);
      auto p = RecordDictionary::create();
      p->addField(PATIENT_RECORD_TYPE, "P");
      p->addChild(QStringLiteral("O%1").arg(n), o);
      message->addChild(QStringLiteral("P%1").arg(++n), p);
    }
    return message;
  }

 private:
  std::shared_ptr<Seen> m_seen;
  QList<int32_t> m_ids;
};

class LisSession : public testsupport::LisLineFixture {
 protected:
  LisSession() : LisSession(std::make_shared<Seen>()) {}
  explicit LisSession(std::shared_ptr<Seen> s)
      : LisLineFixture({[s] { return std::make_unique<RecordingOrders>(s); },
                        [s] { return std::make_unique<RecordingResults>(s); },
                        {}}),
        seen(std::move(s)) {}

  std::shared_ptr<Seen> seen;
};

TEST_F(LisSession, ASendRunsOnTheTimerAndReportsTheAcknowledgedIds) {
  command->StartLIS(channel);
  QElapsedTimer sinceCommand;
  sinceCommand.start();
  command->SendResults(ids({3, 5, 1000}));
  command->SendResults(ids({9}));  // refused while the first is pending
  EXPECT_TRUE(pumpUntil([&] { return command->InSessionFlag(); }, 5000));
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_SUCCESSFUL_SENDS));
  EXPECT_GE(sinceCommand.elapsed(), Command::kTimerIntervalMs);  // the work waits for the timer
  const RecordPtr sent = RecordDictionary::recordIn(recorder.events.last().data);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->Keys(), (std::vector<RecordKey>{RecordKey(3), RecordKey(5)}));
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_ERROR_LIS_IN_SESSION});
  EXPECT_EQ(seen->resultsAsked, (QList<int32_t>{3, 5, 1000}));
  EXPECT_TRUE(pumpUntil([&] { return !command->InSessionFlag(); }));
  // The peer books the results when it has read the end of the transmission, on its own thread.
  EXPECT_TRUE(pumpUntil([&] { return sim.state().results.size() >= 2; }, 5000));
  EXPECT_EQ(sim.state().results.size(), 2);
}

TEST_F(LisSession, SendFailuresArriveAsEventOne) {
  command->StartLIS(channel);
  command->SendResults(ids({1000}));
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_ERROR));
  sim.injectFault(lissim::Fault::Timeout);
  command->SendResults(ids({1}));
  ASSERT_TRUE(pumpUntil([&] { return recorder.errorNumbers().size() == 2; }));
  EXPECT_EQ(recorder.errorNumbers(), (QList<int32_t>{LIS_MGR_ERROR_NO_RESULTS, LIS_MGR_ERROR_LIS_UNAVAILABLE}));
  const typeErrorInfo info = recorder.events.last().data.value<typeErrorInfo>();
  EXPECT_EQ(info.Source, " | Manager::ProcessLISSend | Command::m_objResultsTimer_TimerExpired");
  EXPECT_FALSE(command->InSessionFlag());
}

// The LIS program ends and another program's terminal takes the name the line is configured by (here
// a link the lab named): the line is never opened again as that terminal. Each send fails as the LIS
// being unavailable, saying why, and nothing reaches the other program.
TEST_F(LisSession, ALineThatWentAwayIsNotOpenedAgainAsWhateverNowHasItsName) {
  QTemporaryDir dir;
  const QString line = dir.filePath(QStringLiteral("lis-line"));
  auto lis = std::make_unique<lissim::LisSimulator>(testsupport::lineSimOptions());
  ASSERT_TRUE(QFile::link(lis->devicePath(), line));
  platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", line);
  command->StartLIS(channel);
  command->SendResults(ids({1}));
  ASSERT_TRUE(pumpUntil([&] { return lis->state().results.size() == 1 && !command->InSessionFlag(); }));

  lis.reset();
  lissim::LisSimulator other(testsupport::lineSimOptions());
  ASSERT_TRUE(QFile::remove(line));
  ASSERT_TRUE(QFile::link(other.devicePath(), line));
  // Sends until one fails for the reason the line is not opened again (a closed terminal, or another device
  // while the line still holds the one that hung up), or the other program is reached.
  const auto refused = [&] {
    for (const auto& e : recorder.events)
      if (e.id == LIS_MGR_EVENT_ERROR &&
          (e.data.value<typeErrorInfo>().AdditionalString.contains(QStringLiteral("not opened again by its name")) ||
           e.data.value<typeErrorInfo>().AdditionalString.contains(line + QStringLiteral(" is now another device"))))
        return true;
    return false;
  };
  EXPECT_TRUE(pumpUntil(
      [&] {
        if (refused() || other.state().enquiriesSeen > 0) return true;
        if (!command->InSessionFlag()) command->SendResults(ids({2}));
        return false;
      },
      30000));
  EXPECT_TRUE(refused());
  // (A send the loop asked for while the one before was still under way is refused as such.)
  for (const int32_t number : recorder.errorNumbers())
    EXPECT_TRUE(number == LIS_MGR_ERROR_LIS_UNAVAILABLE || number == LIS_MGR_ERROR_LIS_IN_SESSION) << number;
  EXPECT_EQ(other.state().enquiriesSeen, 0);
  EXPECT_TRUE(other.state().results.isEmpty());
}

TEST_F(LisSession, QueriesAnswerFoundNotFoundOrUnavailable) {
  sim.addOrders("Q1", {"TSH", "FT4"});
  command->StartLIS(channel);
  command->SendQuery("Q1");
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_QUERY_FOUND));
  EXPECT_EQ(recorder.ids(), (QList<int32_t>{LIS_MGR_EVENT_BEGIN_DATA_RECEIVE, LIS_MGR_EVENT_END_DATA_RECEIVE,
                                            LIS_MGR_EVENT_QUERY_FOUND}));
  EXPECT_EQ(recorder.events.last().data.toInt(), 42);
  EXPECT_EQ(seen->orders, (QStringList{"Q1:TSH", "Q1:FT4"}));
  recorder.events.clear();
  ASSERT_TRUE(pumpUntil([&] { return !command->InSessionFlag(); }));
  command->SendQuery("NOSUCH");
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_QUERY_NOT_FOUND));
  recorder.events.clear();
  ASSERT_TRUE(pumpUntil([&] { return !command->InSessionFlag(); }));
  sim.injectFault(lissim::Fault::Timeout);
  command->SendQuery("Q1");
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_QUERY_ERROR));
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_ERROR_LIS_UNAVAILABLE});
}

TEST_F(LisSession, TheHeaderCheckGatesADownload) {
  command->StartLIS(channel);
  sim.queueDownload("D1", {"TSH"});
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_END_DATA_RECEIVE));
  EXPECT_EQ(seen->orders, QStringList{"D1:TSH"});
  // A wrong password: the message is reported and nothing of it is taken.
  db.execute("UPDATE VarenluxConfiguration SET IC_LISPassword = 'Changed'");
  recorder.events.clear();
  sim.queueDownload("D2", {"TSH"});
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_END_DATA_RECEIVE));
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_ERROR_HEADER_PASSWORD});
  EXPECT_EQ(seen->orders, QStringList{"D1:TSH"});
  // With diagnostics on it is taken, and the mismatch is still told.
  configure(false, true);
  db.execute("UPDATE VarenluxConfiguration SET IC_LISPassword = 'Changed'");
  recorder.events.clear();
  sim.queueDownload("D3", {"TSH"});
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_END_DATA_RECEIVE));
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_ERROR_HEADER_PASSWORD});
  EXPECT_EQ(seen->orders, (QStringList{"D1:TSH", "D3:TSH"}));
}

TEST_F(LisSession, TestModeRefusesTheLineAndTakesRecordsThroughTheHook) {
  configure(true, false);
  command->StartLIS(channel);
  command->SendResults(ids({1}));
  command->SendQuery("Q1");
  ASSERT_TRUE(pumpUntil([&] { return recorder.errorNumbers().size() == 2; }));
  EXPECT_EQ(recorder.errorNumbers(), (QList<int32_t>{LIS_MGR_ERROR_NO_LIS_TEST_MODE, LIS_MGR_ERROR_NO_LIS_TEST_MODE}));
  EXPECT_EQ(recorder.ids(), (QList<int32_t>{LIS_MGR_EVENT_ERROR, LIS_MGR_EVENT_QUERY_ERROR}));
  auto header = RecordDictionary::create();
  header->addField(HEADER_PASSWORD, "Secret");
  header->addField(HEADER_RECEIVER_ID, "VL1000");
  command->TESTReceiveLISData("H", header);
  EXPECT_TRUE(command->InSessionFlag());  // a reception that has not ended
  command->TESTReceiveLISData("h", header);  // lower case does nothing
  auto terminator = RecordDictionary::create();
  terminator->addField(TERM_CODE, "t");  // ended early by the sender: no fault
  command->TESTReceiveLISData("T", terminator);
  EXPECT_FALSE(command->InSessionFlag());
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_END_DATA_RECEIVE));
  EXPECT_EQ(recorder.errorNumbers().size(), 2);
}

TEST_F(LisSession, TheHookIsClosedOutsideTestModeAndCommandsFailToTheCallerOutsideASession) {
  EXPECT_NE(platform::testing::caughtErrorNumber([&] { command->SendResults(ids({1})); }), 0);
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { command->ShutdownLIS(); }), 0);
  command->StartLIS(channel);
  command->TESTReceiveLISData("H", RecordDictionary::create());
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_ERROR));
  EXPECT_FALSE(recorder.ids().contains(LIS_MGR_EVENT_BEGIN_DATA_RECEIVE));
}

TEST_F(LisSession, AStuckReceptionIsClearedByARestartAndASecondStartKeepsWorking) {
  configure(true, false);
  command->StartLIS(channel);
  command->TESTReceiveLISData("H", RecordDictionary::create());
  EXPECT_TRUE(command->InSessionFlag());
  configure(false, false);
  command->StartLIS(channel);  // a second start, without ShutdownLIS
  EXPECT_FALSE(command->InSessionFlag());
  command->SendResults(ids({7}));
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_SUCCESSFUL_SENDS));
}

TEST(ManagerRules, TerminatorCodesAndStatusTexts) {
  strongbox::testsupport::StrongboxTestDatabase db;
  Singletons::resetForTests();
  auto channel = platform::EventChannelFactory::CreateEventChannel();
  Recorder recorder;
  for (int32_t id = 1; id <= 8; ++id) channel->Subscribe(&recorder, id);
  Singletons::eventChannel() = channel;
  {
    Manager manager(nullptr, nullptr);
    struct Case {
      const char* code;
      bool found;
      int32_t error;
    };
    const Case cases[] = {{"N", true, 0}, {"F", true, 0}, {"I", false, 0}, {"", false, 0}, {"T", false, 0},
                          {"R", false, 0}, {"E", false, LIS_MGR_ERROR_TERM_CODE_UNKNOWN_ERROR},
                          {"Q", false, LIS_MGR_ERROR_TERM_CODE_QUERY_ERROR}, {"X", false, LIS_MGR_ERROR_TERM_CODE_INVALID}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      QString code = QString::fromLatin1(c.code);
      EXPECT_EQ(platform::testing::caughtErrorNumber([&] { manager.ProcessTermCode(code); }), c.error);
      EXPECT_EQ(manager.foundFlag(), c.found);
    }
    // Acknowledged ids count even beside a status text that cannot be read; repeats count once.
    manager.NotifySuccessfulSends({"R|12|TRUE", "R|12|TRUE", "R|x|TRUE", "R|15|FALSE|why", "R|31|TRUE"});
    ASSERT_GE(recorder.events.size(), 2);
    const RecordPtr sent = RecordDictionary::recordIn(recorder.events[0].data);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Keys(), (std::vector<RecordKey>{RecordKey(12), RecordKey(31)}));
    const typeErrorInfo unreadable = recorder.events[1].data.value<typeErrorInfo>();
    EXPECT_EQ(unreadable.Number, LIS_MGR_ERROR_UNHANDLED);
    EXPECT_EQ(unreadable.AdditionalString, "13");
    // A number of the record layer passes as it is; a number text that is no number fails back.
    manager.m_objASTMManager_ErrorFromLIS(QString::number(platform::objectError(0x80047683u)), "ASTMSession", "why");
    EXPECT_EQ(recorder.events.last().data.value<typeErrorInfo>().AdditionalString, "why");
    EXPECT_NE(platform::testing::caughtErrorNumber([&] { manager.m_objASTMManager_ErrorFromLIS("x", "s", "d"); }), 0);
  }
  Singletons::resetForTests();
}

}  // namespace
