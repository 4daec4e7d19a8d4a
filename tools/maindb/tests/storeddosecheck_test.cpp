// The check of a run's stored doses against their kits' curves, on the demo catalogue's kits: TSH (formula 1,
// accepted adjustment slope 1.04, intercept 120), FT4 (formula 2, slope 0.96, intercept -800) and cortisol
// (formula 3, zero calibrator 262500). Each dose that holds was worked out by hand from the kit row's curve:
//   TSH:  y = (count - 120) / 1.04, dose = 18.5 ((1200 - y) / (y - 2400000))^(1 / 1.12), times the dilution
//   FT4:  y = (count + 800) / 0.96, dose = e^((-ln(-1775000 / (y - 1800000) - 1) + 2.609) / 1.05)
//   CORT: r = count / 262500, dose = 250 (1 - r) / (r - 0.02)
// A dose that is not the curve's, a dose 0 where the curve gives one, and a result whose kit row is gone are
// named; results without a dose, of an index formula, interrupted, unfinished or before the key are not.
// The program vl-maindb says the same and ends with exit code 3 for a wrong dose.
#include "tools/maindb/storeddosecheck.h"

#include "globals/varenluxglobals.h"
#include "schema/testing/queryplansteps.h"
#include "schema/testing/testdatafolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

using maindb::StoredDoseCheck;
using schema::DatabaseKind;
using schema::testing::TestDataFolder;

constexpr int kTSH = 1, kFT4 = 2, kCORT = 5;                    // the demo catalogue's kits
constexpr int kTSHAdjusted = 8, kFT4Adjusted = 9, kCORTAdjusted = 12;  // their accepted adjustments
constexpr int kIndexKit = 7;                                     // a kit of an index formula, made here

struct Stored {
  const char* what;
  int kit, adjustment, count;
  double dilution;
  int status;
  double dose;
  enum Outcome { Holds, Named, WithoutDose, NotOfACurve, NotCounted } outcome;
  const char* accession = "PAT-1";
};

class StoredDoseCheckTest : public ::testing::Test {
 protected:
  StoredDoseCheckTest() {
    platform::db::Connection& db = main();
    // An index test (formula 21) and its kit, beside the catalogue's.
    db.Execute(QStringLiteral("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_Formula) VALUES (9, 'IDX', 21)"));
    db.Execute(QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_P1, Kits_P2, Kits_P3, Kits_P4) VALUES (?, 9, "
                              "0.5, 0.9, 1.1, 0)"),
               {kIndexKit});
  }
  platform::db::Connection& main() { return m_folder.open(DatabaseKind::Main); }

  // Stores each result (a sample of its own each) and answers the key of the last result before them.
  long long store(const std::vector<Stored>& results) {
    platform::db::Connection& db = main();
    const long long before = TestDataFolder::scalar(db, QStringLiteral("SELECT COALESCE(MAX(Res_ID), 0) FROM Results")).toLongLong();
    for (const Stored& r : results) {
      db.Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_AccessionNum) VALUES (1, 20, ?)"),
                 {QString::fromUtf8(r.accession)});
      db.Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_CalcAnswer, Res_CorrectedCPS, "
                                "Res_TotalDilution, Res_AdjustmentHistoriesID) VALUES ((SELECT MAX(Sam_ID) FROM Samples), ?, ?, "
                                "?, ?, ?, ?)"),
                 {r.kit, r.status, r.dose, r.count, r.dilution, r.adjustment});
    }
    return before;
  }

  TestDataFolder m_folder{schema::DatabaseCreator::Catalogue::Demo, 45950.25};
};

const std::vector<Stored>& cases() {
  static const std::vector<Stored> all{
      {"TSH at level 1's count", kTSH, kTSHAdjusted, 44350, 1.0, 20, 0.5001982508496308, Stored::Holds},
      {"TSH in the middle", kTSH, kTSHAdjusted, 200000, 1.0, 20, 2.0802396309542535, Stored::Holds},
      {"TSH diluted 5 times", kTSH, kTSHAdjusted, 200000, 5.0, 20, 10.401198154771267, Stored::Holds},
      {"TSH below the curve's dose-0 end", kTSH, kTSHAdjusted, 900, 1.0, 20, 0.0, Stored::Holds},
      {"FT4 inside the adults' range", kFT4, kFT4Adjusted, 776000, 1.0, 20, 14.992459695100273, Stored::Holds},
      {"cortisol at half the zero calibrator", kCORT, kCORTAdjusted, 131250, 1.0, 20, 260.4166666666667, Stored::Holds},
      {"cortisol at a fifth of it", kCORT, kCORTAdjusted, 52500, 1.0, 20, 1111.1111111111109, Stored::Holds},
      {"TSH a part in ten thousand off", kTSH, kTSHAdjusted, 200000, 1.0, 20, 2.0802396309542535 * 1.0001, Stored::Named},
      {"TSH diluted, the dilution left out", kTSH, kTSHAdjusted, 200000, 5.0, 20, 2.0802396309542535, Stored::Named},
      {"TSH as 0 inside the curve", kTSH, kTSHAdjusted, 200000, 1.0, 20, 0.0, Stored::Named},
      {"FT4 on the other adjustment", kFT4, kTSHAdjusted, 776000, 1.0, 20, 14.992459695100273, Stored::Named},
      {"cortisol rising with the count", kCORT, kCORTAdjusted, 131250, 1.0, 20, 0.00358, Stored::Named},
      {"a kit row that is gone", 99, kTSHAdjusted, 200000, 1.0, 20, 2.0802396309542535, Stored::Named},
      {"an accession with a percent sign", kFT4, kFT4Adjusted, 776000, 1.0, 20, 15.5, Stored::Named, "LAB-%1%2"},
      {"an adjustor reading", kCORT, kCORTAdjusted, 260000, 1.0, 20, globals::kNoValue, Stored::WithoutDose},
      {"not reportable", kFT4, kFT4Adjusted, 776000, 1.0, 42, globals::kNoValue, Stored::WithoutDose},
      {"an index", kIndexKit, kTSHAdjusted, 50000, 1.0, 20, 1.7, Stored::NotOfACurve},
      {"interrupted", kTSH, kTSHAdjusted, 200000, 1.0, 57, 5.0, Stored::NotCounted},
      {"still in process", kTSH, kTSHAdjusted, 200000, 1.0, 10, 5.0, Stored::NotCounted},
  };
  return all;
}

TEST_F(StoredDoseCheckTest, EachDoseIsCheckedAgainstItsKitsCurveAndEveryWrongOneIsNamed) {
  // A wrong dose of an earlier run lies before the key: not this run's.
  const long long earlier = store({{"earlier run", kTSH, kTSHAdjusted, 200000, 1.0, 20, 9.0, Stored::Named}});
  const long long before = store(cases());
  ASSERT_EQ(before, earlier + 1);
  const StoredDoseCheck::Outcome outcome = StoredDoseCheck::run(main(), before);

  int finished = 0, withoutDose = 0, notOfACurve = 0, checked = 0;
  QStringList named;
  for (size_t i = 0; i < cases().size(); ++i) {
    const Stored& c = cases()[i];
    const QString result = QStringLiteral("result %1 (").arg(before + 1 + static_cast<long long>(i));
    const auto said = std::find_if(outcome.wrong.begin(), outcome.wrong.end(), [&](const QString& line) {
      return line.startsWith(result);
    });
    SCOPED_TRACE(c.what);
    EXPECT_EQ(said != outcome.wrong.end(), c.outcome == Stored::Named) << outcome.wrong.join(QLatin1Char('\n')).toStdString();
    finished += c.outcome != Stored::NotCounted;
    withoutDose += c.outcome == Stored::WithoutDose;
    notOfACurve += c.outcome == Stored::NotOfACurve;
    checked += c.outcome == Stored::Holds || c.outcome == Stored::Named;
    if (c.outcome == Stored::Named) named << QString::fromUtf8(c.what);
  }
  EXPECT_EQ(outcome.finished, finished);
  EXPECT_EQ(outcome.withoutDose, withoutDose);
  EXPECT_EQ(outcome.notOfACurve, notOfACurve);
  EXPECT_EQ(outcome.checked, checked);
  EXPECT_EQ(outcome.wrong.size(), named.size()) << outcome.wrong.join(QLatin1Char('\n')).toStdString();
}

TEST_F(StoredDoseCheckTest, AWrongDoseIsNamedWithItsSampleTestCountAndTheCurvesDose) {
  const long long before = store({{"FT4 read as 1 pmol/L", kFT4, kFT4Adjusted, 776000, 1.0, 20, 1.0, Stored::Named, "PAT-7-5"},
                                  {"an accession with a percent sign", kFT4, kFT4Adjusted, 776000, 1.0, 20, 15.5,
                                   Stored::Named, "LAB-%1%2"},
                                  {"a kit row that is gone", 99, kTSHAdjusted, 200000, 1.0, 20, 2.0, Stored::Named, "PAT-7-6"}});
  const StoredDoseCheck::Outcome outcome = StoredDoseCheck::run(main(), before);
  ASSERT_EQ(outcome.wrong.size(), 3);
  EXPECT_EQ(outcome.wrong[0], QStringLiteral("result %1 (FT4 of sample PAT-7-5, formula 2, count 776000, total dilution 1): "
                                             "stored dose 1, but its kit's curve gives 14.9924597 for that count")
                                  .arg(before + 1));
  EXPECT_EQ(outcome.wrong[1], QStringLiteral("result ") + QString::number(before + 2) +
                                  QStringLiteral(" (FT4 of sample LAB-%1%2, formula 2, count 776000, total dilution 1): "
                                                 "stored dose 15.5, but its kit's curve gives 14.9924597 for that count"));
  EXPECT_EQ(outcome.wrong[2], QStringLiteral("result %1 (a test of no kit of sample PAT-7-6, formula 0, count 200000, total "
                                             "dilution 1): stored dose 2, but its kit row is not in the database")
                                  .arg(before + 3));
}

TEST_F(StoredDoseCheckTest, TheRunsResultsAreReadByTheKeyAndEachJoinByItsKey) {
  const QStringList steps = schema::testing::queryPlanSteps(main(), StoredDoseCheck::query());
  EXPECT_TRUE(schema::testing::fullScans(steps).isEmpty()) << steps.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(steps.isEmpty());
  EXPECT_TRUE(steps.first().contains(QStringLiteral("INTEGER PRIMARY KEY (rowid>?)"))) << steps.join(QLatin1Char('\n')).toStdString();
}

// The program on a data folder's store: exit code 0 and the counts while every dose holds, 3 and a WRONG_DOSE
// line naming the result once one does not.
TEST_F(StoredDoseCheckTest, TheProgramNamesAWrongDoseAndEndsWithItsExitCode) {
  const QString folder = QFileInfo(m_folder.path(DatabaseKind::Main)).absolutePath();
  const QString settings = QDir(folder).filePath(QStringLiteral("VARENLUX1000.ini"));
  QFile file(settings);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_GT(file.write(QStringLiteral("[PATHS]\nPATH_TO_MAINDB=%1\n").arg(m_folder.path(DatabaseKind::Main)).toUtf8()), 0);
  file.close();
  const long long before = store({cases()[4], cases()[5]});
  const auto check = [&](int* exitCode) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), settings);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VL_MAINDB_PROGRAM),
                  {QStringLiteral("--check-doses"), QStringLiteral("--after-result"), QString::number(before)});
    EXPECT_TRUE(program.waitForFinished(120000));
    *exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
  };
  int exitCode = -1;
  QString said = check(&exitCode);
  EXPECT_EQ(exitCode, 0) << said.toStdString();
  EXPECT_EQ(said, QStringLiteral("FINISHED=2\nWITHOUT_DOSE=0\nNOT_OF_A_CURVE=0\nCHECKED=2\nWRONG=0\n"));

  main().Execute(QStringLiteral("UPDATE Results SET Res_CalcAnswer = 0.00358 WHERE Res_ID = ?"), {before + 2});
  said = check(&exitCode);
  EXPECT_EQ(exitCode, 3) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("\nWRONG=1\nWRONG_DOSE=result %1 (CORT of sample PAT-1, formula 3, count 131250, "
                                           "total dilution 1): stored dose 0.00358, but its kit's curve gives 260.416667 "
                                           "for that count\n")
                                .arg(before + 2)))
      << said.toStdString();
}

}  // namespace
