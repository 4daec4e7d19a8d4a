// A result's steps each change a few columns of its row; Main writes the row once, when its steps are
// done. What is stored must not depend on it: each case below runs twice from the same database, once
// with every step writing the row at once and once with the row written at the end, and every row of
// every table must come out the same, column for column (value and storage class), with the same
// events and error reports.
#include <sqlite3.h>

#include "results/tests/replayfixture.h"

#include <functional>

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {

class ResultRowWrittenOnce : public ReplayFixture {
 protected:
  // Every row of every table: its columns quoted as the engine holds them (1 and 1.0 differ).
  QStringList everyRow() {
    sqlite3* handle = db.main().handle();
    QStringList rows;
    QStringList tables;
    {
      sqlite3_stmt* list = nullptr;
      sqlite3_prepare_v2(handle, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &list, nullptr);
      while (sqlite3_step(list) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
      sqlite3_finalize(list);
    }
    for (const QString& table : tables) {
      sqlite3_stmt* read = nullptr;
      const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8();
      if (sqlite3_prepare_v2(handle, sql.constData(), -1, &read, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot read " << table.toStdString();
        continue;
      }
      while (sqlite3_step(read) == SQLITE_ROW) {
        QStringList columns;
        for (int c = 0; c < sqlite3_column_count(read); ++c) {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(read, c));
          columns << QStringLiteral("%1=%2:%3")
                         .arg(QString::fromUtf8(sqlite3_column_name(read, c)))
                         .arg(sqlite3_column_type(read, c))
                         .arg(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        rows << table + QStringLiteral(" ") + columns.join(QStringLiteral(" "));
      }
      sqlite3_finalize(read);
    }
    return rows;
  }

  // The database as it is now, to start the second run from.
  struct Snapshot {
    sqlite3* copy = nullptr;
    ~Snapshot() { sqlite3_close(copy); }
  };
  static bool copyDatabase(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) return false;
    const int stepped = sqlite3_backup_step(backup, -1);
    return sqlite3_backup_finish(backup) == SQLITE_OK && stepped == SQLITE_DONE;
  }

  struct Outcome {
    QStringList rows;
    QStringList events;
    QStringList errors;
  };
  Outcome outcomeOf(const std::function<void()>& measure) {
    measure();
    return {everyRow(), home->briefs(), monitor.lines()};
  }

  // Back to the database the test began with, and a new Main on it.
  void startAfresh() {
    if (!m_pristine.copy) {
      EXPECT_EQ(sqlite3_open(":memory:", &m_pristine.copy), SQLITE_OK);
      EXPECT_TRUE(copyDatabase(db.main().handle(), m_pristine.copy));
      return;
    }
    home.reset();
    main.reset();
    EXPECT_TRUE(copyDatabase(m_pristine.copy, db.main().handle()));
    makeMain();
  }

  // Runs `measure` on the rows `prepare` made on the database the test began with, first with the
  // row written at every step, then (from the same database) with it written once; answers both.
  std::pair<Outcome, Outcome> bothWays(const std::function<void()>& prepare, const std::function<void()>& measure) {
    startAfresh();
    prepare();
    Snapshot before;
    EXPECT_EQ(sqlite3_open(":memory:", &before.copy), SQLITE_OK);
    EXPECT_TRUE(copyDatabase(db.main().handle(), before.copy));

    main->gatherResultSaves(false);
    home->events.clear();
    monitor.seen.clear();
    const Outcome atEveryStep = outcomeOf(measure);

    home.reset();
    main.reset();
    EXPECT_TRUE(copyDatabase(before.copy, db.main().handle()));
    monitor.seen.clear();
    makeMain();  // gathers by default
    const Outcome once = outcomeOf(measure);
    return {atEveryStep, once};
  }

 private:
  Snapshot m_pristine;
};

}  // namespace

TEST_F(ResultRowWrittenOnce, EveryKindOfResultStoresTheSameRows) {
  struct Case {
    const char* what;
    std::function<void()> prepare;  // rows and catalogue changes before the results come
    std::function<void()> measure;  // the results coming from the analyser
    int32_t status;                 // the first pending result's status afterwards: the case ran its course
  };
  int32_t first = 0;  // the case's first pending result
  const auto patient = [&](int16_t n, int32_t kitId = kKitTSH) {
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, n, n, QStringLiteral("P-%1").arg(n));
    first = order(sampleId, kitId);
    return sampleId;
  };
  const auto dose = [&](double value) { return countForDose(kKitTSH, kSlope, kIntercept, value); };
  const Case cases[] = {
      {"normal", [&] { patient(1); }, [&] { replay({tsh(1, 1, dose(2.5))}); }, STATUS_FINISHED},
      {"above the curve", [&] { patient(2); }, [&] { replay({tsh(2, 2, 900000)}); }, STATUS_FINISHED},
      {"below the curve", [&] { patient(3); }, [&] { replay({tsh(3, 3, 130)}); }, STATUS_FINISHED},
      {"count below the minimum", [&] { patient(4); }, [&] { replay({tsh(4, 4, 10)}); }, STATUS_COUNT_TOO_LOW},
      {"analyser error code", [&] { patient(5); }, [&] { replay({tsh(5, 5, 1000, 245)}); }, 60},
      {"failed dose calculation",
       [&] {
         execute("UPDATE AdjustmentHistories SET AdjHist_Slope = 0 WHERE AdjHist_ID = 8");
         patient(6);
       },
       [&] { replay({tsh(6, 6, 5000)}); }, STATUS_COUNT_TOO_LOW},
      {"no qualifying adjustment",
       [&] {
         execute("UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 11 WHERE AdjHist_KitsID = 1");
         patient(7);
       },
       [&] { replay({tsh(7, 7, 5000)}); }, 40},
      {"expired kit",
       [&] {
         execute("UPDATE Kits SET Kits_ExpDate = 45900 WHERE Kits_ID = 1");
         patient(8);
       },
       [&] { replay({tsh(8, 8, 5000)}); }, 31},
      {"warm tube",
       [&] {
         patient(9);
         home->tubeTemperature[first] = TEMP_INCUBATOR_TOO_WARM;
         home->everyResultHasATube = false;
       },
       [&] {
         home->tubeTemperature[first] = TEMP_INCUBATOR_TOO_WARM;
         home->everyResultHasATube = false;
         replay({tsh(9, 9, dose(3.0))});
       },
       33},
      {"dose given already",
       [&] {
         patient(10);
         execute("UPDATE Results SET Res_CalcAnswer = 1.5 WHERE Res_ID = ?", {first});
       },
       [&] { replay({tsh(10, 10, 5000)}); }, STATUS_IN_PROCESS},
      {"on-line and manual dilution",
       [&] {
         execute("UPDATE Tests SET Tests_DiluentReq = 2 WHERE Tests_ID = 1");
         const int32_t sampleId = patient(11);
         execute("UPDATE Samples SET Sam_ManualDilution = 2 WHERE Sam_ID = ?", {sampleId});
       },
       [&] { replay({tsh(11, 11, dose(0.8), 32)}); }, STATUS_FINISHED},
      {"on-line dilution refused",
       [&] {
         execute("UPDATE Tests SET Tests_DiluentReq = 0 WHERE Tests_ID = 1");
         patient(12);
       },
       [&] { replay({tsh(12, 12, dose(0.8), 32)}); }, 60},
      {"ratio pair",
       [&] {
         const int32_t sampleId = registerSample(SAMPLE_PATIENT, 13, 13, "P-13");
         first = order(sampleId, kKitFPSA);
         order(sampleId, kKitTPSA);
       },
       [&] {
         replay({{13, 13, static_cast<int16_t>(kFPSA), 14, 24, countForDose(kKitFPSA, 0.99, 45, 0.8)},
                 {13, 13, static_cast<int16_t>(kTPSA), 13, 23, countForDose(kKitTPSA, 1.02, 60, 4.0)}});
       },
       STATUS_FINISHED},
      {"repeat: two replicates, then the record sent again",
       [&] {
         const int32_t sampleId = patient(14);
         order(sampleId, kKitTSH);
       },
       [&] { replay({tsh(14, 14, dose(1.0)), tsh(14, 14, dose(3.0)), tsh(14, 14, dose(3.0))}); }, STATUS_FINISHED},
      {"control",
       [&] {
         const int32_t sampleId = registerControl(1, 1, 15, 15);
         first = order(sampleId, kKitTSH);
       },
       [&] { replay({tsh(15, 15, dose(0.53))}); }, STATUS_FINISHED},
      {"adjustor replicates",
       [&] {
         execute("UPDATE Tests SET Tests_CVLow = 5");
         const int32_t sampleId = registerAdjustor(9, kKitCORT, 16, 16, 2);
         first = scalar("SELECT MIN(Res_ID) FROM Results WHERE Res_SamplesID = ?", {sampleId}).toInt();
         const int32_t adjustmentId = main->CreateAdjustment(kKitCORT, CALIBRATION_SETUP_LEVEL1);
         main->UpdateAdjustorStatus(0, ADJUSTOR_SETUP, sampleId, adjustmentId);
         main->UpdateAdjustmentStatus(adjustmentId, CALIBRATION_ONE_LEVEL_MEASURING);
         main->UpdateAdjustorStatus(0, ADJUSTOR_MEASURING, sampleId, 0);
       },
       [&] {
         replay({{16, 16, static_cast<int16_t>(kCORT), unitLotOf(kKitCORT), reagentLotOf(kKitCORT), 260000},
                 {16, 16, static_cast<int16_t>(kCORT), unitLotOf(kKitCORT), reagentLotOf(kKitCORT), 262000}});
       },
       STATUS_FINISHED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [atEveryStep, once] = bothWays(c.prepare, c.measure);
    EXPECT_EQ(result(first, "Res_Status").toInt(), c.status);
    ASSERT_EQ(once.rows.size(), atEveryStep.rows.size());
    for (qsizetype i = 0; i < once.rows.size(); ++i) EXPECT_EQ(once.rows[i], atEveryStep.rows[i]);
    EXPECT_EQ(once.events, atEveryStep.events);
    EXPECT_EQ(once.errors, atEveryStep.errors);
  }
}
