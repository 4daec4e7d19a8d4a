#pragma once
// A data folder grown to a number of stored results, as years of a lab's work leave it: the three
// databases of the demo catalogue, a history of days before the asked window (1,000 samples a day:
// 4 in 100 TSH controls of levels 1 and 2 with their control rows, the others patients with TSH, TPSA
// and FPSA, finished, their results analysed soon after the sample was made), then the same window at
// every size: the 29 days of the QC graph's range with 993 points of level 1 and as many of level 2,
// and on its last day 3,334 patient samples with 10,002 results (the day's export and batch print).
// What is asked of the window therefore costs the same at every size only when what answers it is
// bounded by the window.
//
// Grown once per folder (a file "grown" records the size); `vl-grow-data FOLDER RESULTS` grows one by
// hand, and the scale benchmarks grow theirs where VL_SCALE_DATA names a folder (a subfolder per size).
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/db/connection.h"
#include "schema/databasecreator.h"

namespace benchsupport {

class GrownData {
 public:
  static constexpr int kSamplesPerDay = 1000;
  static constexpr int kControlEvery = 25;  // 4 in 100 samples
  static constexpr int kWindowDays = 29;
  static constexpr int kWindowPoints = 993;      // of each of the two levels
  static constexpr int kDaySamples = 3334;       // patient samples of the window's last day
  static constexpr int kResultsPerPatient = 3;
  static constexpr int kWindowResults = 2 * kWindowPoints + kDaySamples * kResultsPerPatient;

  // The window's last day, the export's and the batch print's.
  static double lastDay() { return platform::OleDate::fromParts(2036, 6, 30); }
  static double firstWindowDay() { return lastDay() - (kWindowDays - 1); }

  static QString mainPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("main.db")); }
  static QString errorsPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("errors.db")); }
  static QString languagesPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("languages.db")); }

  // Makes the folder's databases holding `storedResults` results, unless it holds them already.
  // Answers false when the folder holds databases of another size.
  static bool grow(const QString& folder, int64_t storedResults) {
    QDir().mkpath(folder);
    QFile mark(QDir(folder).filePath(QStringLiteral("grown")));
    if (mark.exists()) {
      if (!mark.open(QIODevice::ReadOnly)) return false;
      return mark.readAll().trimmed().toLongLong() == storedResults;
    }
    for (const QString& file : {mainPath(folder), errorsPath(folder), languagesPath(folder)}) QFile::remove(file);
    platform::Clock::setFixed(lastDay() + 1);
    // The catalogue is dated for the day after the window, as a demo folder made that day would be: its
    // kits and controls are valid for the window and for a demonstration run on the folder before then,
    // so that a run on a grown folder does the same work as one on an empty folder (no kit expired).
    schema::DatabaseCreator creator(schema::DatabaseCreator::Catalogue::Demo);
    creator.setDemoDay(platform::OleDate::toDate(lastDay() + 1));
    creator.createMissing({mainPath(folder), errorsPath(folder), languagesPath(folder)});
    {
      auto main = platform::db::Connection::open(mainPath(folder));
      addHistory(*main, std::max<int64_t>(0, storedResults - kWindowResults));
      addWindow(*main);
      main->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    if (!mark.open(QIODevice::WriteOnly)) return false;
    mark.write(QByteArray::number(static_cast<qlonglong>(storedResults)));
    return mark.flush();
  }

 private:
  // Samples [first, first + count) of the history, made on the days their number gives.
  static void addHistoryBlock(platform::db::Connection& main, int64_t first, int64_t count, double historyStart) {
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) ")
                          .arg(first)
                          .arg(first + count - 1);
    const QString made = QStringLiteral("%1 + ((i - 1) / %2) + ((i - 1) % %2) * 0.0009 + 0.02")
                             .arg(historyStart, 0, 'f', 1)
                             .arg(kSamplesPerDay);
    main.executeScript(
        QStringLiteral("BEGIN;"
                       "%1 INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_SeqNum, Sam_AccessionNum, "
                       "Sam_TimeCreated) SELECT i, CASE WHEN i % %3 = 0 THEN 2 ELSE 1 END, 20, i % 99 + 1, i % 1000 + 1, "
                       "'A' || i, %2 FROM n;"
                       "%1 INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName, PS_Identifier) SELECT i, "
                       "'Name' || (i % 977), 'F' || i, 'P' || i FROM n WHERE i % %3 <> 0;"
                       "%1 INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) SELECT i, 1, "
                       "1 + (i / %3) % 2 FROM n WHERE i % %3 = 0;"
                       "%1, k(kit) AS (VALUES (1), (3), (4)) INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, "
                       "Res_Status, Res_CalcAnswer, Res_CorrectedCPS, Res_TimeAnalyzed, Res_TimeCreated, Res_ReplicateNum, "
                       "Res_TotalDilution, Res_ReagentLot, Res_AdjustmentHistoriesID, Res_UserID) SELECT i, kit, 1, 20, "
                       "0.5 + (i % 400) / 10.0, 1000 + i % 5000, %2 + 0.01, %2, 1, 1, 21, 8, 'lab' FROM n, k "
                       "WHERE i % %3 <> 0 ORDER BY i, kit;"
                       "%1 INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_CalcAnswer, "
                       "Res_CorrectedCPS, Res_TimeAnalyzed, Res_TimeCreated, Res_ReplicateNum, Res_TotalDilution, "
                       "Res_ReagentLot, Res_AdjustmentHistoriesID, Res_UserID) SELECT i, 1, 2, 20, CASE WHEN (i / %3) % 2 "
                       "= 0 THEN 0.5 ELSE 8.0 END + ((i * 7919) % 101 - 50) / 1000.0, 50000, %2 + 0.01, %2, 1, 1, 21, 8, "
                       "'lab' FROM n WHERE i % %3 = 0;"
                       "INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_ZScore, CLR_UsedForQC, CLR_LevelsID) SELECT "
                       "Res_ID, 0, -1, CLS_LevelNum FROM Results INNER JOIN ControlLevelSamples ON CLS_SamplesID = "
                       "Res_SamplesID WHERE Res_SamplesID BETWEEN %4 AND %5 AND Res_Type = 2;"
                       "COMMIT;")
            .arg(n, made)
            .arg(kControlEvery)
            .arg(first)
            .arg(first + count - 1));
  }

  static void addHistory(platform::db::Connection& main, int64_t results) {
    // Of 100 samples, 96 patients with 3 results and 4 controls with one: 292 results.
    const int64_t samples = results * 100 / (96 * kResultsPerPatient + 4);
    if (samples == 0) return;
    const int64_t days = (samples + kSamplesPerDay - 1) / kSamplesPerDay;
    const double historyStart = firstWindowDay() - static_cast<double>(days);
    constexpr int64_t kBlock = 200000;
    for (int64_t first = 1; first <= samples; first += kBlock)
      addHistoryBlock(main, first, std::min(kBlock, samples - first + 1), historyStart);
  }

  // The window: the same rows at every size, after the history.
  static void addWindow(platform::db::Connection& main) {
    const QString points = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
        "INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_SeqNum, Sam_TimeCreated) "
        "SELECT 2, 20, 90, 900 + i % 50, %2 + i * (%3.0 / %1) FROM n ORDER BY i;")
                               .arg(2 * kWindowPoints)
                               .arg(firstWindowDay(), 0, 'f', 1)
                               .arg(kWindowDays);
    main.executeScript(QStringLiteral("BEGIN;") + points +
                       QStringLiteral(
                           "INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) SELECT Sam_ID, 1, "
                           "1 + Sam_ID % 2 FROM Samples WHERE Sam_TimeCreated >= %1 AND Sam_Type = 2;"
                           "INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_CalcAnswer, "
                           "Res_CorrectedCPS, Res_TimeAnalyzed, Res_TimeCreated, Res_ReplicateNum, Res_TotalDilution, "
                           "Res_ReagentLot, Res_AdjustmentHistoriesID, Res_UserID) SELECT Sam_ID, 1, 2, 20, CASE WHEN "
                           "Sam_ID % 2 = 1 THEN 0.5 ELSE 8.0 END + ((Sam_ID * 7919) % 101 - 50) / 1000.0, 50000, "
                           "Sam_TimeCreated + 0.001, Sam_TimeCreated, 1, 1, 21, 8, 'lab' FROM Samples WHERE "
                           "Sam_TimeCreated >= %1 AND Sam_Type = 2 ORDER BY Sam_ID;"
                           "INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_ZScore, CLR_UsedForQC, CLR_LevelsID) "
                           "SELECT Res_ID, 0, CASE WHEN Res_ID % 7 = 0 THEN 0 ELSE -1 END, CLS_LevelNum FROM Results "
                           "INNER JOIN ControlLevelSamples ON CLS_SamplesID = Res_SamplesID WHERE Res_TimeAnalyzed >= %1 "
                           "AND Res_Type = 2;")
                           .arg(firstWindowDay(), 0, 'f', 1) +
                       QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
                           "INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_SeqNum, Sam_AccessionNum, "
                           "Sam_TimeCreated) SELECT 1, 20, i % 99 + 1, i % 1000 + 1, 'DAY' || i, %2 + 0.02 + i * (0.9 / %1) "
                           "FROM n ORDER BY i;"
                           "INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName, PS_Identifier) SELECT Sam_ID, "
                           "'Name' || (Sam_ID % 977), 'F' || Sam_ID, 'P' || Sam_ID FROM Samples WHERE Sam_AccessionNum "
                           "LIKE 'DAY%';"
                           "WITH k(kit) AS (VALUES (1), (3), (4)) INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, "
                           "Res_Status, Res_CalcAnswer, Res_CorrectedCPS, Res_TimeAnalyzed, Res_TimeCreated, "
                           "Res_ReplicateNum, Res_TotalDilution, Res_ReagentLot, Res_AdjustmentHistoriesID, Res_UserID) "
                           "SELECT Sam_ID, kit, 1, 20, 0.5 + (Sam_ID % 400) / 10.0, 1000 + Sam_ID % 5000, "
                           "Sam_TimeCreated + 0.01, Sam_TimeCreated, 1, 1, 21, 8, 'lab' FROM Samples, k WHERE "
                           "Sam_AccessionNum LIKE 'DAY%' ORDER BY Sam_ID, kit;"
                           "COMMIT;")
                           .arg(kDaySamples)
                           .arg(lastDay(), 0, 'f', 1));
  }
};

}  // namespace benchsupport
