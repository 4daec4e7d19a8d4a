// What the database fills in for columns that their writers leave unset, and the rules every column of
// a kind keeps (keys never reused, text compared without case, Yes/No stored as -1 and 0).
#include "platform/core/error.h"
#include "schema/tests/schematestdatabase.h"

#include <gtest/gtest.h>

namespace {

using platform::db::Connection;
using schema::DatabaseKind;
using schema::testing::SchemaTestDatabase;

// Inserts a row of defaults and reads the column back through last_insert_rowid on the same
// connection, so the read sees exactly the new row; the table must accept an insert with every
// column defaulted.
QVariant insertDefaultRowAndRead(Connection& connection, const QString& table, const QString& column) {
  connection.executeScript(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
  return SchemaTestDatabase::scalar(connection,
                                    QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()").arg(column, table));
}

TEST(SchemaDefaults, NewRowsTakeTheDefaultsTheirCreatorsRelyOn) {
  SchemaTestDatabase db;
  const struct {
    const char* table;
    const char* column;
    double expected;
  } cases[] = {
      {"Samples", "Sam_Status", 0},  // a sample entered on the worklist is pending
      {"Samples", "Sam_ManualDilution", 1},  // never diluted by hand: factor 1, not 0
      {"Samples", "Sam_Type", 0},
      {"Samples", "Sam_LinkToSampleID", 0},
      {"Results", "Res_CalcAnswer", -999},  // no dose yet
      {"Results", "Res_RatioFlag", 255},  // no flag yet
      {"Results", "Res_TimeAnalyzed", 0},  // never measured
      {"Results", "Res_LISSendTag", 0},
      {"Results", "Res_LISSendCount", 0},
      {"ControlLevelResults", "CLR_ZScore", -999},
      {"ControlLevelResults", "CLR_RunID", 0},
      {"ControlLevelResults", "CLR_FailedEvaluation", 0},
      {"AdjustmentHistories", "AdjHist_CalibrationStatus", 0},  // a new kit's adjustment is found by status 0
      {"AdjustorSamples", "AS_AdjustmentHistoriesID", 0},
      {"LISTests", "LISTst_ResultsID", 0},  // not matched yet
      {"Kits", "Kits_Active", 0},
      {"QCRunHistory", "QCRun_TimeCompleted", 0},
  };
  for (const auto& c : cases) {
    const QVariant value =
        insertDefaultRowAndRead(db.main(), QString::fromLatin1(c.table), QString::fromLatin1(c.column));
    EXPECT_EQ(value.toDouble(), c.expected) << c.table << "." << c.column;
  }
}

TEST(SchemaDefaults, CreationTimesComeFromTheClockAsRealDayCounts) {
  SchemaTestDatabase db;
  const struct {
    DatabaseKind kind;
    const char* table;
    const char* column;
  } cases[] = {
      {DatabaseKind::Main, "Samples", "Sam_TimeCreated"},
      {DatabaseKind::Main, "Results", "Res_TimeCreated"},
      {DatabaseKind::Main, "AdjustmentHistories", "AdjHist_TimeCreated"},
      {DatabaseKind::Main, "QCRunHistory", "QCRun_TimeCreated"},
      {DatabaseKind::Main, "QCEvaluation", "QCEval_TimeCreated"},
      {DatabaseKind::Main, "LISTests", "LISTst_TimeCreated"},
      {DatabaseKind::Main, "RatioResults", "RR_TimeCreated"},
      {DatabaseKind::Main, "RawData", "TimeCreated"},
      {DatabaseKind::Errors, "ZEPErrors", "DateAndTime"},
  };
  for (const auto& c : cases) {
    // ZEPErrors lives in the errors database, so each case opens the connection of its own kind.
    Connection& connection = db.open(c.kind);
    const QString table = QString::fromLatin1(c.table);
    const QString column = QString::fromLatin1(c.column);
    const QVariant value = insertDefaultRowAndRead(connection, table, column);
    // The clock default must arrive as a real, not as an integer or text.
    EXPECT_EQ(value.typeId(), QMetaType::Double) << c.table << "." << c.column;
    EXPECT_EQ(value.toDouble(), SchemaTestDatabase::kFixedNow) << c.table << "." << c.column;
    // A midnight value written by a caller stays real too (the column's affinity, not the default).
    connection.executeScript(QStringLiteral("UPDATE %1 SET %2 = 45000 WHERE rowid = last_insert_rowid()").arg(table, column));
    // Integer 45000 written into the column must still come back with typeof "real".
    EXPECT_EQ(SchemaTestDatabase::scalar(connection, QStringLiteral("SELECT typeof(%1) FROM %2 WHERE %1 = 45000")
                                                         .arg(column, table))
                  .toString(),
              QStringLiteral("real"))
        << c.table << "." << c.column;
  }
}

// Walks every column of every table of the main database.
template <typename Visit>
void forEachColumn(Connection& connection, Visit visit) {
  // Columns and declared types are walked by one index, so both lists must come in the same order
  // and length; any open connection can be walked.
  for (const QString& table : SchemaTestDatabase::tableNames(connection)) {
    const QStringList columns = SchemaTestDatabase::tableColumns(connection, table);
    const QStringList types = SchemaTestDatabase::declaredTypes(connection, table);
    for (int i = 0; i < columns.size(); ++i) visit(table, columns[i], types[i]);
  }
}

TEST(SchemaDefaults, NumbersDefaultToZeroAndYesNoToFalseUnlessNamedOtherwise) {
  SchemaTestDatabase db;
  // STM_MessageTime, AM_CreatedUTC, AM_CalibratedUTC, RM_AnalyzedUTC, AR_BegunUTC: NULL, not known (0
  // would be a time, 1970). APB_JobID: NULL, the printer queue has given the job no number yet.
  const QStringList ownDefaults = {"Sam_ManualDilution", "Res_CalcAnswer", "Res_RatioFlag", "CLR_ZScore", "STM_MessageTime",
                                   "APB_JobID", "AM_CreatedUTC", "AM_CalibratedUTC", "RM_AnalyzedUTC", "AR_BegunUTC"};
  int checked = 0;
  forEachColumn(db.main(), [&](const QString& table, const QString& column, const QString& type) {
    // Only these declared types count as numbers; a type outside the list is skipped.
    const bool number = type == QLatin1String("INTEGER") || type == QLatin1String("SMALLINT") ||
                        type == QLatin1String("TINYINT") || type == QLatin1String("DOUBLE") ||
                        type == QLatin1String("BOOLEAN");
    if (!number || ownDefaults.contains(column)) return;
    // Key columns are numbered automatically, so they are left out of the default-zero check.
    const bool key = SchemaTestDatabase::scalar(db.main(), QStringLiteral("SELECT pk FROM pragma_table_info(?) WHERE name = ?"),
                                                {table, column})
                         .toInt() > 0;
    if (key) return;
    EXPECT_EQ(insertDefaultRowAndRead(db.main(), table, column), QVariant(0)) << qPrintable(table + "." + column);
    ++checked;
  });
  // More than 200 checked columns shows the walk found the schema and did not pass vacuously.
  EXPECT_GT(checked, 200);
}

TEST(SchemaDefaults, YesNoColumnsHoldOnlyTrueAsMinusOneAndFalse) {
  SchemaTestDatabase db;
  int checked = 0;
  forEachColumn(db.main(), [&](const QString& table, const QString& column, const QString& type) {
    if (type != QLatin1String("BOOLEAN")) return;
    // -1 must be accepted: executeScript throws on failure, which would fail the test here.
    db.main().executeScript(QStringLiteral("INSERT INTO %1 (%2) VALUES (-1)").arg(table, column));
    // A True written as 1 would be missed by every "= True" filter: the schema refuses it.
    EXPECT_THROW(db.main().executeScript(QStringLiteral("INSERT INTO %1 (%2) VALUES (1)").arg(table, column)),
                 platform::Error)
        << qPrintable(table + "." + column);
    ++checked;
  });
  // More than 40 BOOLEAN columns shows the check reached the schema.
  EXPECT_GT(checked, 40);
}

TEST(SchemaDefaults, TextComparesWithoutRegardToCase) {
  SchemaTestDatabase db;
  for (DatabaseKind kind : {DatabaseKind::Main, DatabaseKind::Errors, DatabaseKind::Languages}) {
    Connection& connection = db.open(kind);
    int checked = 0;
    forEachColumn(connection, [&](const QString& table, const QString& column, const QString& type) {
      if (type != QLatin1String("TEXT")) return;
      // Emptying the table first leaves one row, so a count of 1 comes only from the case-blind
      // match.
      connection.executeScript(QStringLiteral("DELETE FROM %1; INSERT INTO %1 (%2) VALUES ('Lot AbC')").arg(table, column));
      EXPECT_EQ(SchemaTestDatabase::scalar(connection, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'lot abc'")
                                                           .arg(table, column))
                    .toInt(),
                1)
          << qPrintable(table + "." + column);
      ++checked;
    });
    // Each of the three databases must have at least one TEXT column checked.
    EXPECT_GT(checked, 0);
  }
}

TEST(SchemaDefaults, AutoNumberKeysAreNeverHandedOutAgain) {
  // The empty catalogue leaves these tables without rows, so ids start low.
  SchemaTestDatabase db(schema::DatabaseCreator::Catalogue::Empty);
  const char* tables[][2] = {
      {"Samples", "Sam_ID"}, {"PatientSamples", "PS_ID"}, {"ControlLevelSamples", "CLS_ID"},
      {"AdjustorSamples", "AS_ID"}, {"VerifierSamples", "VS_ID"}, {"Results", "Res_ID"},
      {"ControlLevelResults", "CLR_ID"}, {"Kits", "Kits_ID"}, {"Adjustors", "Adj_ID"},
      {"AdjustmentHistories", "AdjHist_ID"}, {"QCRunHistory", "QCRun_ID"}, {"LISTests", "LISTst_ID"},
      {"RatioResults", "RR_ID"},
  };
  for (const auto& [table, key] : tables) {
    const QString t = QString::fromLatin1(table);
    const QString k = QString::fromLatin1(key);
    // Two inserts, the second one deleted, then a third: e.g. ids 1 and 2, 2 deleted, the next
    // must be 3, not 2 again.
    insertDefaultRowAndRead(db.main(), t, k);
    const int second = insertDefaultRowAndRead(db.main(), t, k).toInt();
    db.main().executeScript(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(t, k).arg(second));
    EXPECT_EQ(insertDefaultRowAndRead(db.main(), t, k).toInt(), second + 1) << table;
  }
}

}  // namespace
