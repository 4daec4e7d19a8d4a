#pragma once
// The LIS screen layer as the host sets it up, on the demo databases, with a stand-in for the LIS
// manager's command object that records every send and can be told to be in session or to raise.
// Screen and LIS events are handed to the subscribers directly, as the channels would.
#include "database/istrongbox.h"
#include "database/tests/strongboxtestdatabase.h"
#include "globals/varenluxglobals.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/screen/lisscreenastmevents.h"
#include "lis/screen/lisscreenautosend.h"
#include "lis/screen/lisscreenconfigdata.h"
#include "lis/screen/lisscreencontrolpanel.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenordereddata.h"
#include "lis/screen/lisscreenordermatch.h"
#include "lis/screen/lisscreenresultdata.h"
#include "lis/screen/lisscreentestdata.h"
#include "lis/screen/modglobals.h"
#include "lis/screen/resultqueuemanager.h"
#include "platform/astm/recorddictionary.h"
#include "platform/core/textserver.h"
#include "platform/db/tests/fulldiskvfs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <algorithm>

namespace hostpanel::testsupport {

class StandInCommand : public hostlink::ILISMgrCommand {
 public:
  QList<QList<int32_t>> sends;  // the keys of every dictionary handed over
  bool inSession = false;
  bool enterSessionOnSend = false;
  int32_t raiseNumber = 0;  // raise this from SendResults (0: accept)

  void SendResults(const platform::astm::RecordPtr& d) override {
    QList<int32_t> ids;
    for (const auto& [key, item] : *d) ids << std::get<int32_t>(key);
    sends << ids;
    if (raiseNumber != 0) throw platform::Error(raiseNumber, QStringLiteral("Command::ILISMgrCommand_SendResults"), QString());
    if (enterSessionOnSend) inSession = true;
  }
  bool InSessionFlag() const override { return inSession; }
};

struct RecordedError {
  int32_t number;
  QString source;
  QString additional;
};

class Recorder : public ILISScreenEvents {
 public:
  QList<RecordedError> errors;
  QList<int32_t> receptions;
  void ErrorEvent(int32_t n, const QString& s, const QString& a) override { errors << RecordedError{n, s, a}; }
  void DataReceive(int32_t id) override { receptions << id; }
};

// Every database file of the test opens through a disk that fills up on cue (an injected write failure:
// the engine's writes answer SQLITE_FULL); a base listed before the fixture installs it before the
// fixture opens anything.
struct FillableDisk {
  platform::db::testing::FullDiskVfs disk;
};

class LisScreenFixture : public ::testing::Test {
 protected:
  LisScreenFixture() {
    static int argc = 1;
    static char name[] = "hostpanel_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    wrapper = std::make_shared<LISScreenDAWrapper>();
    for (auto [member, where] : {std::pair{CONFIGURATION_ALL, ""}, {RESULTS_DATA, ""}, {PATIENT_SAMPLE_DATA, ""},
                                 {CONTROLS_AND_CLS_DATA, ""}, {TESTS_AND_TESTRANGES, ""}, {LIS_TESTS, ""}})
      wrapper->CreateDataMember(member, QString::fromLatin1(where));
    config->Init(wrapper->Strongbox());
    testRow->Init(wrapper->Strongbox());
    resultRow->Init(wrapper->Strongbox(), config, texts);
    orderRow->Init(wrapper->Strongbox());
    events.setEventListener(&recorder);
  }
  ~LisScreenFixture() override {
    autosend.reset();
    panel.reset();
    for (LISScreenRecord* row : std::initializer_list<LISScreenRecord*>{config.get(), testRow.get(), resultRow.get(),
                                                                        orderRow.get()})
      row->DestroyBindingCollection();
  }

  // The control panel and automatic sending, as the host starts them (after the configuration is set).
  void start() {
    wrapper->Requery(CONFIGURATION_ALL);
    panel = std::make_shared<LISScreenControlPanel>(command);
    panel->Init(wrapper, resultRow, config);
    autosend = std::make_unique<LISScreenAutoSend>(command);
    autosend->setEventListener(&recorder);
    autosend->Init(wrapper, config, panel, testRow);
  }
  void configure(const QString& assignments) {
    db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET ") + assignments);
    wrapper->Requery(CONFIGURATION_ALL);
  }
  ResultQueueManager& queue() { return *g_objResultQueueManager(); }
  QList<int32_t> queued() { return queue().ids(); }

  // A result of the sample type on kit 1 (TSH), analysed on `analysed`, adjusted by history 8.
  int32_t addResult(int sampleType, int status, int inControl = 0, double analysed = 0.0, int adjustment = 8,
                    const QString& accession = QStringLiteral("A1")) {
    const int32_t sample = db.addSample(static_cast<int16_t>(sampleType), 20, 1, accession);
    const int32_t result = db.addResult(sample, 1, status);
    db.execute(QStringLiteral("UPDATE Results SET Res_InControl = ?, Res_TimeAnalyzed = ?, Res_AdjustmentHistoriesID = ? "
                              "WHERE Res_ID = ?"),
               {inControl, analysed == 0.0 ? calibrationDay() + 1 : analysed, adjustment, result});
    return result;
  }
  double calibrationDay() { return db.scalar("SELECT AdjHist_CalibrationDate FROM AdjustmentHistories WHERE AdjHist_ID = 8").toDouble(); }
  int sendTag(int32_t id) { return db.scalar("SELECT Res_LISSendTag FROM Results WHERE Res_ID = ?", {id}).toInt(); }
  int sendCount(int32_t id) { return db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {id}).toInt(); }

  bool resultComplete(int32_t id, int sampleType) {
    globals::typeResultID record;
    record.lResultID = id;
    record.enSampleType = static_cast<globals::enumSampleType>(sampleType);
    QVariant v = QVariant::fromValue(record);
    return autosend->OnPublisherEvent(2, v);
  }
  bool sampleComplete(int32_t sampleId) {
    globals::typeSampleInfo record;
    record.lSampleID = sampleId;
    record.enSampleType = globals::SAMPLE_PATIENT;
    QVariant v = QVariant::fromValue(record);
    return autosend->OnPublisherEvent(3, v);
  }
  // LIS event 8 with these ids, as the manager publishes it.
  bool acknowledge(const QList<int32_t>& ids) {
    auto d = platform::astm::RecordDictionary::create();
    for (int32_t id : ids) d->addField(id, id);
    QVariant v = platform::astm::RecordDictionary::holding(d);
    return events.OnPublisherEvent(hostlink::LIS_MGR_EVENT_SUCCESSFUL_SENDS, v);
  }
  bool lisError(int32_t number, const QString& source) {
    hostlink::typeErrorInfo info;
    info.Number = number;
    info.Source = source;
    QVariant v = QVariant::fromValue(info);
    return events.OnPublisherEvent(hostlink::LIS_MGR_EVENT_ERROR, v);
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  std::shared_ptr<const platform::TextServer> texts = std::make_shared<const platform::TextServer>();
  std::shared_ptr<LISScreenDAWrapper> wrapper;
  std::shared_ptr<LISScreenConfigData> config = std::make_shared<LISScreenConfigData>();
  std::shared_ptr<LISScreenTestData> testRow = std::make_shared<LISScreenTestData>();
  std::shared_ptr<LISScreenResultData> resultRow = std::make_shared<LISScreenResultData>();
  std::shared_ptr<LISScreenOrderedData> orderRow = std::make_shared<LISScreenOrderedData>();
  std::shared_ptr<StandInCommand> command = std::make_shared<StandInCommand>();
  Recorder recorder;
  LISScreenASTMEvents events;
  std::shared_ptr<LISScreenControlPanel> panel;
  std::unique_ptr<LISScreenAutoSend> autosend;
};

}  // namespace hostpanel::testsupport
