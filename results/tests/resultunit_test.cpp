// One instrument result is one transaction: a disk that fills up in the middle of a result, or an
// exception that is not ours after its rows were written, leaves nothing of it behind and announces
// nothing, and the same record sent again is stored once; the holder hears of a result only once other
// connections can read it.
#include <sqlite3.h>

#include "platform/db/connection.h"
#include "platform/db/tests/fulldiskvfs.h"
#include "results/reckonererror.h"
#include "results/tests/replayfixture.h"

#include <optional>
#include <stdexcept>

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {

// The holder as the home screen layer is, which can fill the disk in the middle of the road and which
// reads, through its own connection, what each announced result looks like in the database.
class WatchingHolder : public RecordingHomeMain {
 public:
  WatchingHolder(Main& main, strongbox::testsupport::StrongboxTestDatabase& db,
                 platform::db::testing::FullDiskVfs& disk)
      : RecordingHomeMain(main), m_db(db), m_disk(disk) {}

  // How the holder cuts a result short at the temperature check: the disk fills before its call back to
  // the road, or an exception that is not ours follows that call, once the result's rows were written.
  enum class CutShort { No, DiskFullBefore, ExceptionAfter };
  CutShort cutShort = CutShort::No;
  static constexpr const char* kExceptionText = "map::at: no tube holds the result";
  std::vector<int> statusSeenAtResultComplete;

  void CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) override {
    if (cutShort == CutShort::DiskFullBefore) m_disk.setFull(true);
    RecordingHomeMain::CheckTemperatureHistory(lResultID, lDiluentFactorID);
    if (cutShort == CutShort::ExceptionAfter) throw std::out_of_range(kExceptionText);
  }
  void ResultComplete(globals::typeResultID& udtResultID, QString& sAccession, int16_t& nSampleCup,
                      globals::typeDoseResult& udtResult, int32_t& lTestID, globals::enumStatus& enStatus) override {
    statusSeenAtResultComplete.push_back(
        m_db.scalar("SELECT Res_Status FROM Results WHERE Res_ID = ?", {udtResultID.lResultID}).toInt());
    RecordingHomeMain::ResultComplete(udtResultID, sAccession, nSampleCup, udtResult, lTestID, enStatus);
  }

 private:
  strongbox::testsupport::StrongboxTestDatabase& m_db;
  platform::db::testing::FullDiskVfs& m_disk;
};

class OneResultOneTransaction : public ReplayFixture {
 protected:
  void SetUp() override {
    // Main's connection opens through the disk that can fill up.
    home.reset();
    main.reset();
    main = std::make_unique<Main>();
    main->EventChannelForErrorMonitor(channel);
    watcher = new WatchingHolder(*main, db, disk);
    home.reset(watcher);
  }
  void TearDown() override {
    home.reset();
    main.reset();  // before the disk goes
  }
  QVariantList rowOf(int32_t resultId) {
    QVariantList row;
    for (const char* column : {"Res_Status", "Res_CorrectedCPS", "Res_CalcAnswer", "Res_ReagentLot", "Res_TimeAnalyzed",
                               "Res_AdjustmentHistoriesID", "Res_TempStatus"})
      row << result(resultId, column);
    return row;
  }

  platform::db::testing::FullDiskVfs disk;
  WatchingHolder* watcher = nullptr;
};

}  // namespace

TEST_F(OneResultOneTransaction, AResultCutShortMidwayLeavesNothingAndTheRetryStoresItOnce) {
  const struct {
    const char* name;
    WatchingHolder::CutShort cutShort;
    int16_t sequence, cup;
    // The number an exception is reported as, with what it says; a full disk is reported by the engine.
    std::optional<int32_t> number;
  } cases[] = {
      // The reagent lot and the temperature status are written before the disk fills, the count, dose,
      // status and sample completion after it.
      {"full disk", WatchingHolder::CutShort::DiskFullBefore, 3, 7, std::nullopt},
      // Everything is written before the exception.
      {"not ours", WatchingHolder::CutShort::ExceptionAfter, 5, 9, platform::RuntimeError::SubscriptOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, c.sequence, c.cup, QStringLiteral("P-%1").arg(c.cup));
    const int32_t resultId = order(sampleId, kKitTSH);
    const QVariantList pending = rowOf(resultId);
    const int resultsBefore = scalar("SELECT COUNT(*) FROM Results").toInt();
    const Measurement measured = tsh(c.sequence, c.cup, countForDose(kKitTSH, 1.04, 120, 2.5));
    const uint64_t failuresBefore = main->handlingFailures();
    monitor.seen.clear();
    home->events.clear();

    watcher->cutShort = c.cutShort;
    replay({measured});
    EXPECT_EQ(rowOf(resultId), pending);
    EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), STATUS_IN_PROCESS);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Results").toInt(), resultsBefore);
    EXPECT_EQ(home->briefs(), QStringList{QStringLiteral("T%1").arg(resultId)});  // nothing announced
    // The home screen layer does not acknowledge a message whose handling failed.
    EXPECT_GT(main->handlingFailures(), failuresBefore);
    ASSERT_FALSE(monitor.seen.empty());
    EXPECT_TRUE(monitor.seen.back().Source.startsWith("Main|InstrumentDataRetrieval|"))
        << monitor.lines().join("\n").toStdString();
    if (c.number) {
      ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
      EXPECT_EQ(monitor.seen.back().Number, *c.number);
      EXPECT_TRUE(monitor.seen.back().AdditionalString.contains(QString::fromLatin1(WatchingHolder::kExceptionText)))
          << monitor.lines().join("\n").toStdString();
    }

    disk.setFull(false);
    watcher->cutShort = WatchingHolder::CutShort::No;
    home->events.clear();
    replay({measured});
    EXPECT_EQ(home->briefs(), (QStringList{QStringLiteral("T%1").arg(resultId), QStringLiteral("R%1/20").arg(resultId),
                                           QStringLiteral("S%1/20").arg(sampleId)}));
    EXPECT_EQ(result(resultId, "Res_Status").toInt(), STATUS_FINISHED);
    EXPECT_EQ(result(resultId, "Res_CorrectedCPS").toInt(), measured.count);
    EXPECT_NEAR(result(resultId, "Res_CalcAnswer").toDouble(), 2.5, 0.01);
    EXPECT_EQ(result(resultId, "Res_ReagentLot").toInt(), 21);
    EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), STATUS_FINISHED);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Results").toInt(), resultsBefore);

    // Sent once more, the record finds its sample finished: nothing is stored twice.
    const QVariantList stored = rowOf(resultId);
    replay({measured});
    EXPECT_EQ(rowOf(resultId), stored);
    EXPECT_TRUE(monitor.has(ReckonerError::AssayOrSampleNotFound));
    EXPECT_EQ(home->ofKind(RecordedEvent::ResultComplete).size(), 1u);
  }
}

TEST_F(OneResultOneTransaction, TheHolderHearsOfAResultWhenOtherConnectionsCanReadIt) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 4, 8, "P-8");
  order(sampleId, kKitTSH);
  order(sampleId, kKitTSH);
  replay({tsh(4, 8, countForDose(kKitTSH, 1.04, 120, 1.0)), tsh(4, 8, countForDose(kKitTSH, 1.04, 120, 3.0))});
  EXPECT_EQ(watcher->statusSeenAtResultComplete, (std::vector<int>{STATUS_FINISHED, STATUS_FINISHED}));
  EXPECT_EQ(home->ofKind(RecordedEvent::SampleComplete).size(), 1u);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

// The look-ups every result makes search by the index that narrows them to their rows: their cost
// does not grow with the stored results.
TEST_F(OneResultOneTransaction, TheLookUpsOfAResultSearchByIndex) {
  const struct {
    const char* lookUp;
    const char* search;
  } lookUps[] = {
      {"SELECT * FROM Samples WHERE Sam_SeqNum = ? AND Sam_CupNum = ? AND Sam_Status = ?",
       "Samples_SeqCupStatus (Sam_SeqNum=? AND Sam_CupNum=? AND Sam_Status=?)"},
      {"SELECT * FROM Kits WHERE Kits_TestsID = ? AND Kits_TestUnitLotNum = ? AND Kits_ReagentLotNum = ? AND "
       "Kits_Active = -1",
       "Kits_Test (Kits_TestsID=?)"},
      {"SELECT * FROM Results WHERE Res_SamplesID = ? AND Res_TestUnitLot = ? AND Res_KitsID = ? AND Res_Status < 20 "
       "AND Res_Status <> 3 ORDER BY Res_ReplicateNum ASC, Res_TimeCreated ASC, Res_ID ASC",
       "Results_SampleKit (Res_SamplesID=? AND Res_KitsID=?)"},
      {"SELECT * FROM Results WHERE Res_ID = ?", "INTEGER PRIMARY KEY (rowid=?)"},
      {"SELECT * FROM AdjustmentHistories WHERE AdjHist_KitsID = ? AND (AdjHist_CalibrationStatus = 10 OR "
       "AdjHist_CalibrationStatus = 0) ORDER BY AdjHist_ID DESC LIMIT 1",
       "AdjustmentHistories_Kit (AdjHist_KitsID=?)"},
      {"SELECT * FROM Results WHERE Res_SamplesID = ? AND Res_Status < ?", "Results_SampleKit (Res_SamplesID=?)"},
      {"SELECT * FROM Results WHERE Res_SamplesID = ? ORDER BY Res_TimeAnalyzed ASC",
       "Results_SampleKit (Res_SamplesID=?)"},
      {"SELECT * FROM PatientSamples WHERE PS_SamplesID = ?", "PatientSamples_Sample (PS_SamplesID=?)"},
  };
  for (const auto& l : lookUps) {
    SCOPED_TRACE(l.lookUp);
    sqlite3_stmt* plan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.main().handle(), QByteArray("EXPLAIN QUERY PLAN ") + l.lookUp, -1, &plan, nullptr),
              SQLITE_OK);
    QStringList steps;
    while (sqlite3_step(plan) == SQLITE_ROW)
      steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
    steps.removeIf([](const QString& step) { return step.startsWith("USE TEMP B-TREE"); });  // sorting the few found
    ASSERT_EQ(steps.size(), 1) << steps.join("; ").toStdString();
    EXPECT_TRUE(steps.front().startsWith("SEARCH") && steps.front().endsWith(QString::fromLatin1(l.search)))
        << steps.front().toStdString();
  }
}
