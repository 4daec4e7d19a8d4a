// A kit entered from its four labels, on the instrument road: the kit layer (AddNewKit) stores a TSH lot whose
// labels carry CP1 1200, CP2 2400000, CP3 18.5 and CP4 1.12 and adjustors of 0.50 and 7.00 mIU/L; the
// simulated analyser measures both adjustors at the gold counts the kit layer wrote, then patients, and the
// host (proxy and home screen layer, in this process) stores and calculates them. A patient that measures
// like an adjustor reads that adjustor's dose; another count reads the dose worked by hand from the labels'
// curve y = CP2 + (CP1 - CP2) / (1 + (dose / CP3)^CP4). The demo catalogue's cortisol and FT4 kits on the
// same road read their rows' curves, also in the demonstration run's own cortisol and FT4 patients.
#include "host/datafolder.h"
#include "host/demoworklist.h"
#include "host/instrumentsession.h"
#include "kits/tests/kitlabels.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/maindb/storeddosecheck.h"
#include "tools/simulator/demorun.h"

#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/namedstore.h"
#include "platform/db/connection.h"
#include "reports/reportmanagerfactory.h"
#include "tests/hostinprocess.h"
#include "tests/roadwait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using analysersim::AnalyserSimulator;
using analysersim::DemoRun;

constexpr int kTestTSH = 1;
constexpr int kLabelLot = 501;

class LabelKitRoad : public ::testing::Test {
 protected:
  LabelKitRoad() {
    platform::testing::nameEmptyStore(m_dir.filePath(QStringLiteral("settings.ini")));
    platform::Clock::setFixed(45950.25);
    data.prepare();
    docuforge::ReportManagerFactory::Install([] { return std::make_shared<roadtest::RequestedReports>(); });
    frontdesk::HomeMain::setCycleClock([this] { return m_cycleClock += 30.0 / 86400.0; });
  }
  ~LabelKitRoad() override {
    frontdesk::HomeMain::setCycleClock({});
    docuforge::ReportManagerFactory::Install({});
    platform::Clock::reset();
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  platform::db::Connection& database() {
    if (!m_db) m_db = platform::db::Connection::open(data.mainDatabasePath());
    return *m_db;
  }
  int number(const QString& sql, const QVariantList& parameters = {}) { return database().scalar(sql, parameters).toInt(); }

  // Plays the run on the host until every status message is answered; answers the host's log.
  QStringList play(const DemoRun& run, const analysersim::SimulatorOptions& options = roadtest::quickAnalyser()) {
    AnalyserSimulator simulator(options);
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
    host::DemoWorklist::add(data.mainDatabasePath(), run);
    QStringList log;
    host::InstrumentSession host(roadtest::sessionOn(simulator.devicePath(), data), [&](const QString& line) { log << line; });
    const int outcome = roadtest::runUntilAnswered(host, simulator, run.statusMessages().size());
    EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
    EXPECT_EQ(host.counts().resultsFinished, run.testCount());
    return log;
  }

  // A patient sample with one tube of each count given, on the test's lots and carousel position.
  static DemoRun::Sample patient(int index, DemoRun::Test test) {
    DemoRun::Sample sample;
    sample.kind = DemoRun::Kind::Patient;
    sample.cup = 20 + index;
    sample.sequence = 3 + index;
    sample.accession = QStringLiteral("CURVE-PAT-%1").arg(index + 1);
    sample.lastName = QStringLiteral("Curve");
    sample.firstName = QStringLiteral("Demo");
    sample.tests = {test};
    return sample;
  }
  double doseOf(const QString& accession) {
    return database()
        .scalar(QStringLiteral("SELECT Res_CalcAnswer FROM Results INNER JOIN Samples ON Sam_ID = Res_SamplesID WHERE "
                               "Sam_AccessionNum = ? AND Res_Status = 20"),
                {accession})
        .toDouble();
  }

  QTemporaryDir m_dir;
  host::DataFolder data{m_dir.filePath(QStringLiteral("data"))};
  double m_cycleClock = 45950.25;
  std::shared_ptr<platform::db::Connection> m_db;
};

TEST_F(LabelKitRoad, ASampleMeasuringLikeAnAdjustorReadsThatAdjustorsDose) {
  // The lab's TSH lot now on the carousel's TSH position (test unit lot 11, reagent lot 21): the demo lot is
  // put away.
  database().Execute(QStringLiteral("UPDATE Kits SET Kits_Active = 0 WHERE Kits_TestsID = ?"), {kTestTSH});
  const reagentry::testing::KitLabels labels = reagentry::testing::tshLabels(kTestTSH, kLabelLot, 11, 21);
  {
    reagentry::KitCollaborator kits;
    reagentry::testing::decode(kits, labels);
    ASSERT_TRUE(kits.AddNewKit());
  }
  const int kit = number(QStringLiteral("SELECT Kits_ID FROM Kits WHERE Kits_TestsID = ? AND Kits_LotNum = ?"),
                         {kTestTSH, kLabelLot});
  ASSERT_GT(kit, 0);
  const auto adjustorOf = [&](int level) {
    return number(QStringLiteral("SELECT Adj_ID FROM Adjustors WHERE Adj_KitsID = ? AND Adj_Level = ?"), {kit, level});
  };
  const auto goldOf = [&](int level) {
    return number(QStringLiteral("SELECT Adj_GoldCount FROM Adjustors WHERE Adj_KitsID = ? AND Adj_Level = ?"), {kit, level});
  };
  ASSERT_EQ(goldOf(1), 42511);
  ASSERT_EQ(goldOf(2), 605467);

  QList<DemoRun::Sample> samples;
  const auto tsh = [](int count) { return DemoRun::Test{kTestTSH, 11, 21, 0, count}; };
  for (int level = 1; level <= 2; ++level) {
    DemoRun::Sample adjustor;
    adjustor.kind = DemoRun::Kind::Adjustor;
    adjustor.cup = 10 + level;
    adjustor.sequence = level;
    adjustor.accession = QStringLiteral("LABEL-ADJ-L%1").arg(level);
    adjustor.adjustorId = adjustorOf(level);
    adjustor.tests = {tsh(goldOf(level)), tsh(goldOf(level)), tsh(goldOf(level))};
    samples << adjustor;
  }
  const struct {
    const char* what;
    int count;
    double dose;  // by hand
  } patients[] = {
      {"like the low adjustor", 42511, 0.5000020187},
      {"like the high adjustor", 605467, 6.999999414},
      {"between them", 200000, 2.162834286},
  };
  for (int p = 0; p < 3; ++p) samples << patient(p, tsh(patients[p].count));
  const QStringList log = play(DemoRun(1, samples));
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());

  // The adjustment the adjustors made: accepted, slope 1.
  EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories WHERE AdjHist_KitsID = ? AND "
                                  "AdjHist_CalibrationStatus = 10"),
                   {kit}),
            1);
  EXPECT_NEAR(database().scalar(QStringLiteral("SELECT AdjHist_Slope FROM AdjustmentHistories WHERE AdjHist_KitsID = ? "
                                               "AND AdjHist_CalibrationStatus = 10"),
                                {kit})
                  .toDouble(),
              1.0, 1e-4);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(patients[p].what);
    const QString accession = QStringLiteral("CURVE-PAT-%1").arg(p + 1);
    const QString query = QStringLiteral("SELECT %1 FROM Results INNER JOIN Samples ON Sam_ID = Res_SamplesID WHERE "
                                         "Sam_AccessionNum = ?");
    EXPECT_EQ(number(query.arg(QStringLiteral("Res_Status")), {accession}), 20);
    EXPECT_EQ(number(query.arg(QStringLiteral("Res_KitsID")), {accession}), kit);
    EXPECT_NEAR(database().scalar(query.arg(QStringLiteral("Res_CalcAnswer")), {accession}).toDouble(), patients[p].dose,
                patients[p].dose * 1e-4);
  }
}

// The demo catalogue's cortisol (formula 3, competitive, read against its zero calibrator measured at
// 262500) and FT4 (formula 2, logit-log, adjusted with slope 0.96 and intercept -800) kits on the instrument
// road: a cortisol count half the zero calibrator's reads inside 5.5 to 1750 nmol/L, an FT4 count of each
// control level's mean reads that mean; every dose worked by hand from the curve of the kit's row.
TEST_F(LabelKitRoad, TheDemoCortisolAndFT4KitsReadTheirCurves) {
  // The demonstration's carousel holds FT4 (reagent lot 22) beside the other reagents.
  const analysersim::SimulatorOptions options = roadtest::quickAnalyser();
  ASSERT_EQ(options.carousel.reagentNumber[4], 2);
  ASSERT_EQ(options.carousel.reagentLot[4], 22);
  const struct {
    const char* what;
    DemoRun::Test tube;
    double dose;  // by hand
  } cases[] = {
      {"cortisol at half the zero calibrator's count", {5, 15, 25, 2, 131250}, 250.0 * 0.5 / 0.48},
      {"cortisol at a fifth of it", {5, 15, 25, 2, 52500}, 250.0 * 0.8 / 0.18},
      {"FT4 at the count of level 1's mean (8 pmol/L)", {2, 12, 22, 4, 1053812}, 7.999999911},
      {"FT4 at the count of level 2's mean (40 pmol/L)", {2, 12, 22, 4, 398473}, 39.99997836},
  };
  QList<DemoRun::Sample> samples;
  for (int i = 0; i < 4; ++i) samples << patient(i, cases[i].tube);
  const QStringList log = play(DemoRun(1, samples), options);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_NEAR(doseOf(QStringLiteral("CURVE-PAT-%1").arg(i + 1)), cases[i].dose, cases[i].dose * 1e-4);
  }
  const double halfZero = doseOf(QStringLiteral("CURVE-PAT-1"));
  EXPECT_TRUE(halfZero > 5.5 && halfZero < 1750.0) << halfZero;
}

// The demonstration run itself: its cortisol patient (count 130100, half the zero calibrator its adjustor
// measures in the same run, 260000 and 260400 read: 260200) and its FT4 patient (count 776000, on the catalogue's
// accepted FT4 adjustment, slope 0.96 and intercept -800) read the doses worked by hand from their kits' rows:
//   cortisol: r = 130100 / 260200 = 0.5, dose = 250 (1 - r) / (r - 0.02) = 260.41666... nmol/L
//   FT4: y = (776000 + 800) / 0.96, dose = e^((-ln(-1775000 / (y - 1800000) - 1) + 2.609) / 1.05) = 14.99246 pmol/L
// and the check of the run's stored doses finds every one of them on its kit's curve.
TEST_F(LabelKitRoad, TheDemonstrationsCortisolAndFT4PatientsReadTheirKitsCurves) {
  const DemoRun run(1);
  const auto tubesOf = [&](const QString& accession) {
    QList<int> counts;
    for (const DemoRun::Sample& s : run.samples())
      if (s.accession == accession)
        for (const DemoRun::Test& t : s.tests) counts << t.count;
    return counts;
  };
  // The counts the doses below were worked from.
  ASSERT_EQ(tubesOf(QStringLiteral("ADJ-CORT-1")), (QList<int>{260000, 260400}));
  ASSERT_EQ(tubesOf(QStringLiteral("PAT-1-4")), QList<int>{130100});
  ASSERT_EQ(tubesOf(QStringLiteral("PAT-1-5")), QList<int>{776000});

  const QStringList log = play(run);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  const struct {
    const char* accession;
    int test;
    double dose;  // by hand
  } cases[] = {{"PAT-1-4", 5, 250.0 * 0.5 / 0.48}, {"PAT-1-5", 2, 14.992459695100273}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accession);
    const QString accession = QString::fromLatin1(c.accession);
    EXPECT_EQ(number(QStringLiteral("SELECT Kits_TestsID FROM Results INNER JOIN Samples ON Sam_ID = Res_SamplesID INNER JOIN "
                                    "Kits ON Kits_ID = Res_KitsID WHERE Sam_AccessionNum = ? AND Res_Status = 20"),
                     {accession}),
              c.test);
    EXPECT_NEAR(doseOf(accession), c.dose, c.dose * 1e-9);
    EXPECT_EQ(number(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_AccessionNum = ?"), {accession}), 20);
  }
  const maindb::StoredDoseCheck::Outcome checked = maindb::StoredDoseCheck::run(database(), 0);
  EXPECT_EQ(checked.finished, run.testCount());
  EXPECT_EQ(checked.checked, run.testCount() - 2);  // the adjustor's two readings hold no dose
  EXPECT_TRUE(checked.wrong.isEmpty()) << checked.wrong.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
