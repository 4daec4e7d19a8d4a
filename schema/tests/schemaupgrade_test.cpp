// A database made by an earlier build: its tables without a key of their own get one, appended last,
// every row keeping its identity; and a row replaced behind a recordset's back is never taken for the
// row it replaced.
#include "schema/schemaupgrade.h"

#include "platform/core/clock.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlquote.h"
#include "platform/db/statement.h"
#include "schema/dueconditions.h"
#include "schema/testing/queryplansteps.h"
#include "schema/testing/samplelinktables.h"
#include "schema/tests/schematestdatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::db::Connection;
using platform::db::SqlQuote;
using platform::testing::caughtError;
using schema::DatabaseKind;
using schema::SchemaUpgrade;
using schema::testing::kSampleLinkTables;
using schema::testing::SchemaTestDatabase;

// The tables whose rows have no key of their own, with the key this build gives them.
const std::pair<const char*, const char*> kKeyedTables[] = {{"QCEvaluation", "QCEval_ID"},
                                                            {"VarenluxConfiguration", "IC_ID"},
                                                            {"TestRanges", "TR_ID"},
                                                            {"TestVolumes", "TV_ID"},
                                                            {"RawData", "RawData_ID"}};

// The tables whose INTEGER key this build makes AUTOINCREMENT (main schema 3, languages schema 1).
struct NeverReusedKey {
  DatabaseKind kind;
  const char* table;
  const char* key;
};
const NeverReusedKey kNeverReusedKeys[] = {
    {DatabaseKind::Main, "Tests", "Tests_ID"},          {DatabaseKind::Main, "Controls", "Ctl_ID"},
    {DatabaseKind::Main, "TestsControls", "TstCtl_ID"}, {DatabaseKind::Main, "Levels", "Lev_ID"},
    {DatabaseKind::Main, "LabelConfigurations", "LblConf_ID"}, {DatabaseKind::Main, "RatioDefConfiguration", "RDC_ID"},
    {DatabaseKind::Main, "RatioTests", "RT_ID"},         {DatabaseKind::Main, "DilutionFactors", "DIL_ID"},
    {DatabaseKind::Languages, "Errors", "ID"},
};

QString quotedColumns(const QStringList& columns) {
  QStringList quoted;
  for (const QString& column : columns) quoted << SqlQuote::name(column);
  return quoted.join(", ");
}

// Each table's rows in key order, with the key first.
QList<QVariantList> keyedRows(Connection& connection, const QString& table, const QString& key, const QStringList& columns) {
  return SchemaTestDatabase::rows(connection, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                                  .arg(SqlQuote::name(key), quotedColumns(columns), SqlQuote::name(table)));
}

QStringList schemaObjectNames(Connection& connection) {
  QStringList objects;
  for (const QVariantList& row : SchemaTestDatabase::rows(connection, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"))
    objects << row.first().toString();
  return objects;
}

// The partial index through which the start read the finished results never sent, before the record of
// those still to judge replaced it.
const char* const kUnsentIndex =
    "CREATE INDEX Results_Unsent ON Results (Res_ID) "
    "WHERE Res_Status >= 20 AND Res_LISSendCount = 0 AND Res_LISSendTag = 0 AND Res_ClearedFromLIS = 0";

// The text every earlier build stored for a link table's orphan query.
QString walkOfEveryLinkRow(const schema::testing::SampleLinkTable& link) {
  return QStringLiteral("DELETE FROM %1\n WHERE NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = %1.%2)")
      .arg(QLatin1String(link.table), QLatin1String(link.key));
}

// A step that fails half-way: a view holds a name the step makes. The run fails and leaves the file at
// `version`; `whileBlocked` checks what the file holds then; the view goes afterwards.
void expectAStepBlockedByAView(Connection& main, const QString& name, int version,
                               const std::function<void()>& whileBlocked) {
  main.executeScript(QStringLiteral("CREATE VIEW %1 AS SELECT 1").arg(name));
  main.clearSchemaCache();
  EXPECT_NE(caughtError([&] { SchemaUpgrade::run(DatabaseKind::Main, main); }).number(), 0);
  EXPECT_EQ(SchemaUpgrade::versionOf(main), version);
  whileBlocked();
  main.executeScript(QStringLiteral("DROP VIEW %1").arg(name));
  main.clearSchemaCache();
}


// The record of results still to judge as the builds before made it: a finished result went on it, the
// LIS on or off.
const char* const kEarlierResultTriggers =
    "CREATE TRIGGER ResultAutoSendsDue_Added AFTER INSERT ON Results WHEN %1 BEGIN "
    "INSERT INTO ResultAutoSendsDue (RASD_ResultsID) VALUES (NEW.Res_ID); END; "
    "CREATE TRIGGER ResultAutoSendsDue_Finished AFTER UPDATE OF Res_Status ON Results WHEN OLD.Res_Status < 20 AND %1 "
    "AND NOT EXISTS (SELECT 1 FROM ResultAutoSendsDue WHERE RASD_ResultsID = NEW.Res_ID) BEGIN "
    "INSERT INTO ResultAutoSendsDue (RASD_ResultsID) VALUES (NEW.Res_ID); END";

// Turns the file back into what the build before the record of the analyser's runs made (schema version 23).
void asMadeBeforeAnalyserRuns(Connection& connection) {
  connection.executeScript("DROP TRIGGER RunCups_SampleGone; DROP TABLE RunCups; DROP TABLE AnalyserRuns; "
                           "PRAGMA user_version = 23");
  connection.clearSchemaCache();
}

// The upgrade line of that step; `made`: the file lacked what it makes.
QString analyserRunsStep(const QString& path, bool made = true) {
  return QStringLiteral("upgraded the main database %1 to schema version 24: the record of the analyser's runs and the "
                        "sample cups each loaded%2")
      .arg(path, made ? QStringLiteral(" (AnalyserRuns, RunCups, RunCups_RunCup, RunCups_Sample, RunCups_SampleGone)")
                      : QString());
}

// Turns the file back into what the build before the record of the LIS's messages kept made (schema version 21).
void asMadeBeforeLisMessagesReceived(Connection& connection) {
  asMadeBeforeAnalyserRuns(connection);
  connection.executeScript("DROP TABLE LisMessagesReceived; PRAGMA user_version = 21");
  connection.clearSchemaCache();
}

// The upgrade line of that step.
QString lisMessagesReceivedStep(const QString& path) {
  return QStringLiteral("upgraded the main database %1 to schema version 22: the record of the LIS's messages kept and not "
                        "yet handled (LisMessagesReceived)")
      .arg(path);
}

// ... before the moments beside the stamps (schema version 19).
void asMadeBeforeStampMoments(Connection& connection) {
  asMadeBeforeLisMessagesReceived(connection);
  connection.executeScript("DROP TRIGGER AdjustmentMoments_Added; DROP TRIGGER AdjustmentMoments_Stamped; "
                           "DROP TRIGGER AdjustmentMoments_Gone; DROP TABLE AdjustmentMoments; "
                           "DROP TRIGGER ResultMoments_Added; DROP TRIGGER ResultMoments_Analyzed; "
                           "DROP TRIGGER ResultMoments_Gone; DROP TABLE ResultMoments; PRAGMA user_version = 19");
  connection.clearSchemaCache();
}

// The upgrade line of that step.
QString stampMomentsStep(const QString& path) {
  return QStringLiteral("upgraded the main database %1 to schema version 20: the moments (UTC) of the adjustments and "
                        "analyses beside their stamps (AdjustmentMoments, "
                        "AdjustmentMoments_Added, AdjustmentMoments_Stamped, AdjustmentMoments_Gone, ResultMoments, "
                        "ResultMoments_Added, ResultMoments_Analyzed, ResultMoments_Gone)")
      .arg(path);
}

// The upgrade line of the step after it, which finds the tables keyed already (a file of schema 20 has
// them as the step before made them: see AVersionTwentyFile...).
QString momentsKeyedStep(const QString& path, const QString& changed = {}) {
  return QStringLiteral("upgraded the main database %1 to schema version 21: the moments keyed by their adjustment's or "
                        "result's key%2")
      .arg(path, changed.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(changed));
}

// Turns the file back into what the build before the moments were keyed by their owner made (schema 20).
void asMadeBeforeMomentsKeyed(Connection& connection) {
  asMadeBeforeLisMessagesReceived(connection);
  connection.executeScript(
      "DROP TRIGGER AdjustmentMoments_Added; DROP TRIGGER AdjustmentMoments_Stamped; DROP TRIGGER AdjustmentMoments_Gone; "
      "DROP TABLE AdjustmentMoments; DROP TRIGGER ResultMoments_Added; DROP TRIGGER ResultMoments_Analyzed; "
      "DROP TRIGGER ResultMoments_Gone; DROP TABLE ResultMoments; "
      "CREATE TABLE AdjustmentMoments (AM_ID INTEGER PRIMARY KEY AUTOINCREMENT, AM_AdjustmentHistoriesID INTEGER DEFAULT 0, "
      "AM_CreatedUTC INTEGER, AM_CalibratedUTC INTEGER); "
      "CREATE INDEX AdjustmentMoments_Adjustment ON AdjustmentMoments (AM_AdjustmentHistoriesID); "
      "CREATE TRIGGER AdjustmentMoments_Added AFTER INSERT ON AdjustmentHistories BEGIN "
      "DELETE FROM AdjustmentMoments WHERE AM_AdjustmentHistoriesID = NEW.AdjHist_ID; "
      "INSERT INTO AdjustmentMoments (AM_AdjustmentHistoriesID, AM_CreatedUTC) VALUES (NEW.AdjHist_ID, vl_utc_now()); END; "
      "CREATE TRIGGER AdjustmentMoments_Gone AFTER DELETE ON AdjustmentHistories BEGIN "
      "DELETE FROM AdjustmentMoments WHERE AM_AdjustmentHistoriesID = OLD.AdjHist_ID; END; "
      "CREATE TABLE ResultMoments (RM_ID INTEGER PRIMARY KEY AUTOINCREMENT, RM_ResultsID INTEGER DEFAULT 0, "
      "RM_AnalyzedUTC INTEGER); "
      "CREATE INDEX ResultMoments_Result ON ResultMoments (RM_ResultsID); "
      "CREATE TRIGGER ResultMoments_Gone AFTER DELETE ON Results BEGIN "
      "DELETE FROM ResultMoments WHERE RM_ResultsID = OLD.Res_ID; END; "
      "PRAGMA user_version = 20");
  connection.clearSchemaCache();
}

// The upgrade line of the step that turns the demo kits' curve parameters, with what it turned.
QString demoKitCurvesStep(const QString& path, const QString& turned = QString()) {
  return QStringLiteral("upgraded the main database %1 to schema version 23: the demo kits' curve parameters in the "
                        "order of their labels%2")
      .arg(path, turned.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(turned));
}

// The upgrade line of the step that indexes the results judged with an adjustment alone, with what it made.
QString judgedResultsIndexStep(const QString& path, const QString& made = QString()) {
  return QStringLiteral("upgraded the main database %1 to schema version 25: the results judged with an adjustment "
                        "indexed alone%2")
      .arg(path, made.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(made));
}

// ... before the record of results sent and not yet answered (schema version 18).
void asMadeBeforeResultsSentUnanswered(Connection& connection) {
  asMadeBeforeStampMoments(connection);
  connection.executeScript("DROP TRIGGER ResultsSentUnanswered_Gone; DROP TABLE ResultsSentUnanswered; "
                           "PRAGMA user_version = 18");
  connection.clearSchemaCache();
}

// The upgrade line of that step.
QString resultsSentUnansweredStep(const QString& path) {
  return QStringLiteral("upgraded the main database %1 to schema version 19: the record of results sent to the LIS and "
                        "not yet answered (ResultsSentUnanswered, ResultsSentUnanswered_Result, ResultsSentUnanswered_Gone)")
      .arg(path);
}

// ... before the LIS switched off owed nothing (schema version 17).
void asMadeBeforeLisOffNotOwed(Connection& connection) {
  asMadeBeforeResultsSentUnanswered(connection);
  connection.executeScript(QStringLiteral("DROP TRIGGER ResultAutoSendsDue_Added; DROP TRIGGER ResultAutoSendsDue_Finished; "
                                          "%1; PRAGMA user_version = 17")
                               .arg(QString::fromLatin1(kEarlierResultTriggers)
                                        .arg(schema::DueConditions::resultToJudge(QStringLiteral("NEW")))));
  connection.clearSchemaCache();
}

// The upgrade line of that step.
QString lisOffNotOwedStep(const QString& path, const QString& more = QString()) {
  return QStringLiteral("upgraded the main database %1 to schema version 18: no automatic sending owed for what finishes "
                        "while the LIS is off (ResultAutoSendsDue_Added, ResultAutoSendsDue_Finished%2)")
      .arg(path, more);
}

// ... before the record of what finished samples set off (schema version 16).
void asMadeBeforeSampleStepsDue(Connection& connection) {
  asMadeBeforeLisOffNotOwed(connection);
  connection.executeScript("DROP TRIGGER SampleStepsDue_Finished; DROP TRIGGER SampleStepsDue_Gone; "
                           "DROP TABLE SampleStepsDue; PRAGMA user_version = 16");
  connection.clearSchemaCache();
}

// ... before the queue's number of a print begun (schema version 15).
void asMadeBeforeAutoPrintJobs(Connection& connection) {
  asMadeBeforeSampleStepsDue(connection);
  connection.executeScript("ALTER TABLE AutoPrintsBegun DROP COLUMN APB_JobID; PRAGMA user_version = 15");
  connection.clearSchemaCache();
}

// ... before the record of prints begun (schema version 14).
void asMadeBeforeAutoPrintsBegun(Connection& connection) {
  asMadeBeforeAutoPrintJobs(connection);
  connection.executeScript("DROP TABLE AutoPrintsBegun; PRAGMA user_version = 14");
  connection.clearSchemaCache();
}

// ... before the record of the LIS configurations a lab chose (schema version 13).
void asMadeBeforeLisChoices(Connection& connection) {
  asMadeBeforeAutoPrintsBegun(connection);
  connection.executeScript("DROP TABLE LISChoices; PRAGMA user_version = 13");
  connection.clearSchemaCache();
}

// ... before the stored positions' message time (schema version 12).
void asMadeBeforeStoredTubeModelTime(Connection& connection) {
  asMadeBeforeLisChoices(connection);
  connection.executeScript("ALTER TABLE StoredTubeModel DROP COLUMN STM_MessageTime; PRAGMA user_version = 12");
  connection.clearSchemaCache();
}

void asMadeBeforeStoredTubeModel(Connection& connection) {
  asMadeBeforeStoredTubeModelTime(connection);
  connection.executeScript("DROP TABLE StoredTubeModel; PRAGMA user_version = 11");
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the record of a status message's records stored
// made (schema version 10).
void asMadeBeforeStoredStatusRecords(Connection& connection) {
  asMadeBeforeStoredTubeModel(connection);
  connection.executeScript("DROP TABLE StoredStatusRecords; PRAGMA user_version = 10");
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the records of prints owed kept why a print failed
// made (schema version 9).
void asMadeBeforePrintFailures(Connection& connection) {
  asMadeBeforeStoredStatusRecords(connection);
  connection.executeScript("ALTER TABLE SampleAutoPrintsDue DROP COLUMN SAPD_PrintFailure; "
                           "ALTER TABLE AdjustmentAutoPrintsDue DROP COLUMN AAPD_PrintFailure; PRAGMA user_version = 9");
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the record of sample keys to check made (schema
// version 8): no record, no triggers, the orphan queries walking every link row.
void asMadeBeforeSampleLinksToCheck(Connection& connection) {
  asMadeBeforePrintFailures(connection);
  for (const QVariantList& row : SchemaTestDatabase::rows(
           connection, "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND name LIKE 'SampleLinksToCheck%'"))
    connection.executeScript(QStringLiteral("DROP TRIGGER %1").arg(row.first().toString()));
  connection.executeScript("DROP TABLE SampleLinksToCheck; PRAGMA user_version = 8");
  for (const schema::testing::SampleLinkTable& link : kSampleLinkTables)
    connection.Execute(QStringLiteral("UPDATE StoredQueries SET SqlText = ? WHERE Name = ?"),
                       {walkOfEveryLinkRow(link), QString::fromLatin1(link.orphanQuery)});
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the record of results still to judge made (schema
// version 7): the partial index in its place.
void asMadeBeforeResultAutoSends(Connection& connection) {
  asMadeBeforeSampleLinksToCheck(connection);
  connection.executeScript(QStringLiteral("DROP TRIGGER ResultAutoSendsDue_Added; DROP TRIGGER ResultAutoSendsDue_Finished; "
                                          "DROP TRIGGER ResultAutoSendsDue_Done; DROP TRIGGER ResultAutoSendsDue_Gone; "
                                          "DROP TABLE ResultAutoSendsDue; %1; PRAGMA user_version = 7")
                               .arg(QLatin1String(kUnsentIndex)));
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the record of adjustment prints owed made (schema
// version 6).
void asMadeBeforeAdjustmentPrints(Connection& connection) {
  asMadeBeforeResultAutoSends(connection);
  connection.executeScript("DROP TABLE AdjustmentAutoPrintsDue; PRAGMA user_version = 6");
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the start's catch-up records made (schema version 5).
void asMadeBeforeStartCatchUp(Connection& connection) {
  asMadeBeforeAdjustmentPrints(connection);
  connection.executeScript("DROP TRIGGER SampleAutoPrintsDue_Added; DROP TRIGGER SampleAutoPrintsDue_Finished; "
                           "DROP TRIGGER SampleAutoPrintsDue_Done; DROP TABLE SampleAutoPrintsDue; "
                           "DROP INDEX Results_Unsent; PRAGMA user_version = 5");
  connection.clearSchemaCache();
}

// Turns the file's tables of kNeverReusedKeys back into what the build before made: the same columns
// with a plain INTEGER key, every row under its key, the indexes as they were, no sequence; the file at
// the schema number before.
void asMadeBeforeNeverReusedKeys(Connection& connection, DatabaseKind kind) {
  if (kind == DatabaseKind::Main) asMadeBeforeStartCatchUp(connection);
  for (const NeverReusedKey& t : kNeverReusedKeys) {
    if (t.kind != kind) continue;
    const QString name = QString::fromLatin1(t.table);
    QString declaration = SchemaTestDatabase::scalar(connection, "SELECT sql FROM sqlite_schema WHERE name = ?", {name}).toString();
    ASSERT_TRUE(declaration.contains(" INTEGER PRIMARY KEY AUTOINCREMENT")) << declaration.toStdString();
    declaration.replace(" INTEGER PRIMARY KEY AUTOINCREMENT", " INTEGER PRIMARY KEY");
    QStringList indexes;
    for (const QVariantList& row : SchemaTestDatabase::rows(
             connection, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", {name}))
      indexes << row.first().toString();
    connection.executeScript(QStringLiteral("CREATE TEMP TABLE copied AS SELECT * FROM %1; DROP TABLE %1; %2; "
                                            "INSERT INTO %1 SELECT * FROM copied; DROP TABLE copied; "
                                            "DELETE FROM sqlite_sequence WHERE name = '%1'")
                                 .arg(name, declaration));
    for (const QString& index : indexes) connection.executeScript(index);
  }
  connection.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(kind == DatabaseKind::Main ? 4 : 0));
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the date-range indexes made (schema version 3).
void asMadeBeforeRangeIndexes(Connection& connection) {
  asMadeBeforeNeverReusedKeys(connection, DatabaseKind::Main);
  connection.executeScript("DROP INDEX Samples_TimeCreated; DROP INDEX Samples_AccessionNum; DROP INDEX Results_LISSendTag; PRAGMA user_version = 3");
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the record of automatic prints made (schema version 2).
void asMadeBeforeAutoPrints(Connection& connection) {
  asMadeBeforeRangeIndexes(connection);
  connection.executeScript("DROP TABLE SampleAutoPrints; PRAGMA user_version = 2");
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the QC comments made (schema version 1): no comment
// table, the control result rows without their comment column.
void asMadeBeforeComments(Connection& connection) {
  asMadeBeforeAutoPrints(connection);
  connection.executeScript("DROP TABLE QCComments; DROP INDEX ControlLevelResults_Comment; "
                           "ALTER TABLE ControlLevelResults DROP COLUMN CLR_CommentID; PRAGMA user_version = 1");
  connection.clearSchemaCache();
}

// Turns the file back into what the build before the keys made: each table as it was declared then
// (this build's declaration without its last column), its rows under the same row numbers, its
// indexes as they were, and no schema number.
void asMadeBefore(Connection& connection) {
  asMadeBeforeComments(connection);
  for (const auto& [table, key] : kKeyedTables) {
    const QString name = QString::fromLatin1(table);
    QString declaration = SchemaTestDatabase::scalar(connection, "SELECT sql FROM sqlite_schema WHERE name = ?", {name}).toString();
    declaration.remove(QRegularExpression(QStringLiteral(",\\s*%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(key)));
    ASSERT_FALSE(declaration.contains(QLatin1String(key))) << declaration.toStdString();
    QStringList indexes;
    for (const QVariantList& row : SchemaTestDatabase::rows(
             connection, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", {name}))
      indexes << row.first().toString();
    QStringList columns = SchemaTestDatabase::tableColumns(connection, name);
    columns.removeLast();
    connection.executeScript(QStringLiteral("CREATE TEMP TABLE copied AS SELECT * FROM %1; DROP TABLE %1; %2; "
                                            "INSERT INTO %1 (rowid, %3) SELECT %4, %3 FROM copied; DROP TABLE copied")
                                 .arg(name, declaration, quotedColumns(columns), QLatin1String(key)));
    for (const QString& index : indexes) connection.executeScript(index);
  }
  connection.executeScript("PRAGMA user_version = 0");
}

class SchemaUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows in every table, with gaps in their numbers, so that a row that changed its number shows.
    db.main().executeScript(
        "INSERT INTO QCEvaluation (QCEval_RunID, QCEval_ResultsID, QCEval_Status) VALUES (1, 10, 1), (1, 11, 2), (2, 12, 1);"
        "DELETE FROM QCEvaluation WHERE QCEval_ResultsID = 11;"
        "INSERT INTO RawData (Data) VALUES ('first'), ('second'), ('third'); DELETE FROM RawData WHERE Data = 'first';"
        "DELETE FROM TestRanges WHERE rowid = 2");
  }
  SchemaTestDatabase db;
};

}  // namespace

TEST_F(SchemaUpgradeTest, ANewDatabaseCarriesThisBuildsSchemaNumberAndNeedsNoStep) {
  EXPECT_GE(SchemaUpgrade::currentVersion(DatabaseKind::Main), 1);
  for (DatabaseKind kind : {DatabaseKind::Main, DatabaseKind::Errors, DatabaseKind::Languages}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(SchemaUpgrade::versionOf(db.open(kind)), SchemaUpgrade::currentVersion(kind));
    EXPECT_TRUE(SchemaUpgrade::run(kind, db.open(kind)).isEmpty());
  }
}

TEST_F(SchemaUpgradeTest, AnEarlierBuildsTablesGetTheirKeyLastAndEveryRowKeepsItsNumberValuesAndIndexes) {
  Connection& main = db.main();
  struct Before {
    QStringList columns;
    QList<QVariantList> rows;
  };
  QList<Before> before;
  for (const auto& [table, key] : kKeyedTables) {
    QStringList columns = SchemaTestDatabase::tableColumns(main, table);
    ASSERT_EQ(columns.last(), QLatin1String(key)) << table;
    columns.removeLast();
    before.append({columns, keyedRows(main, table, key, columns)});
    ASSERT_FALSE(before.last().rows.isEmpty()) << table;
  }
  QStringList objects;
  for (const QVariantList& row : SchemaTestDatabase::rows(main, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"))
    objects << row.first().toString();
  asMadeBefore(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 0);
  ASSERT_EQ(SchemaTestDatabase::tableColumns(main, "TestRanges").size(), 8);

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 0));
  EXPECT_TRUE(done.first().startsWith(QStringLiteral("upgraded the main database %1 to schema version 1").arg(db.path(DatabaseKind::Main))))
      << done.first().toStdString();
  EXPECT_TRUE(done.first().endsWith("(QCEvaluation, VarenluxConfiguration, TestRanges, TestVolumes, RawData)"))
      << done.first().toStdString();
  EXPECT_TRUE(done[1].startsWith(QStringLiteral("upgraded the main database %1 to schema version 2").arg(db.path(DatabaseKind::Main))))
      << done[1].toStdString();
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  for (qsizetype i = 0; i < before.size(); ++i) {
    const auto& [table, key] = kKeyedTables[i];
    SCOPED_TRACE(table);
    EXPECT_EQ(SchemaTestDatabase::tableColumns(main, table), before[i].columns + QStringList{QLatin1String(key)});
    EXPECT_EQ(keyedRows(main, table, key, before[i].columns), before[i].rows);
    const auto info = main.tableInfo(table);
    EXPECT_TRUE(info->autoIncrement);
    // A new row is numbered after every row there was.
    main.Execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
    EXPECT_EQ(main.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toLongLong(),
              before[i].rows.last().first().toLongLong() + 1);
  }
  // The indexes and the views (one of them over the configuration row) are all there again.
  QStringList after;
  for (const QVariantList& row : SchemaTestDatabase::rows(main, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"))
    after << row.first().toString();
  EXPECT_EQ(after, objects);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM qryconfigdata").toInt(), 2);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AFileOfALaterSchemaOrOfAnUnknownLayoutIsRefusedByNameAndLeftAsItWas) {
  Connection& main = db.main();
  asMadeBefore(main);
  const int later = SchemaUpgrade::currentVersion(DatabaseKind::Main) + 1;
  const struct {
    QString change;
    int32_t number;
    QString said;
  } cases[] = {
      {QStringLiteral("PRAGMA user_version = %1").arg(later), SchemaUpgrade::SchemaTooNew,
       QStringLiteral("has schema version %1, made by a later build").arg(later)},
      {"ALTER TABLE TestRanges ADD COLUMN TR_Lab TEXT", SchemaUpgrade::UnknownLayout,
       QStringLiteral("the table TestRanges of %1 has the columns").arg(db.path(DatabaseKind::Main))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.toStdString());
    main.executeScript(c.change);
    const platform::Error error = caughtError([&] { SchemaUpgrade::run(DatabaseKind::Main, main); });
    EXPECT_EQ(error.number(), c.number);
    EXPECT_TRUE(error.description().contains(c.said))
        << error.description().toStdString();
    EXPECT_TRUE(error.description().contains(db.path(DatabaseKind::Main))) << error.description().toStdString();
    // Nothing of the step stays: the table made before the failing one has no key either.
    EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "QCEvaluation").last(), QStringLiteral("QCEval_Complete"));
    main.executeScript("PRAGMA user_version = 0");
  }
}

namespace {

// Another program deletes the table's last row and enters a new one with the same values but for
// `changed` (a column given a new text, or none): our recordset, which read the row that is gone,
// neither writes over the newcomer nor shows it in the place of the row it read.
void expectReplacedRowNeverTaken(const std::shared_ptr<Connection>& ours, const std::shared_ptr<Connection>& theirs,
                                 const QString& table, const QString& key, const QString& changed = QString()) {
  SCOPED_TRACE(table.toStdString());
  while (theirs->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt() < 2)
    theirs->Execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
  QStringList columns = SchemaTestDatabase::tableColumns(*theirs, table);
  columns.removeAll(key);
  QStringList written = columns;
  written.removeAll(changed);
  const QString first = written.first();

  platform::db::Recordset rows(ours);
  rows.Open(QStringLiteral("SELECT * FROM %1").arg(table), platform::db::CursorType::Keyset,
            platform::db::LockType::Pessimistic);
  const int count = rows.RecordCount();
  rows.MoveLast();
  const QVariant read = rows.value(first);

  const QString list = quotedColumns(columns);
  const QString newcomer = changed.isEmpty() ? list : QString(list).replace(SqlQuote::name(changed), SqlQuote::name(changed) + " || 'x'");
  theirs->executeScript(QStringLiteral("CREATE TEMP TABLE copied AS SELECT %1 FROM %2 WHERE rowid = (SELECT MAX(rowid) FROM %2);"
                                       "DELETE FROM %2 WHERE rowid = (SELECT MAX(rowid) FROM %2);"
                                       "INSERT INTO %2 (%3) SELECT %1 FROM copied; DROP TABLE copied")
                            .arg(newcomer, table, list));

  // Our change to the row that is gone is refused, and the newcomer keeps its values.
  rows.setValue(first, QStringLiteral("9"));
  EXPECT_EQ(caughtError([&] { rows.Update(); }).number(), platform::db::DbError::RowNotFound);
  rows.CancelUpdate();
  const QString newest = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = (SELECT MAX(rowid) FROM %2)");
  EXPECT_EQ(theirs->scalar(newest.arg(first, table)), read);
  // The walk passes the row that is gone and does not show the newcomer in its place.
  int walked = 0;
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) ++walked;
  EXPECT_EQ(walked, count - 1);
  EXPECT_EQ(rows.RecordCount(), count - 1);
  rows.Close();
}

}  // namespace

// Tables whose key was appended, the catalogue tables, the error texts, and the stored queries (known
// by their name, which the recordset checks on every read and save: a newcomer under another name is
// another row; one under the same name is the same query by its key).
TEST_F(SchemaUpgradeTest, ARowReplacedByAnotherProgramIsNeverTakenForTheRowItReplaced) {
  for (DatabaseKind kind : {DatabaseKind::Main, DatabaseKind::Languages}) {
    const auto ours = Connection::open(db.path(kind));
    const auto theirs = Connection::open(db.path(kind));
    if (kind == DatabaseKind::Main) {
      for (const auto& [table, key] : kKeyedTables) expectReplacedRowNeverTaken(ours, theirs, table, key);
      expectReplacedRowNeverTaken(ours, theirs, "StoredQueries", QString(), "Name");
    }
    for (const NeverReusedKey& t : kNeverReusedKeys)
      if (t.kind == kind) expectReplacedRowNeverTaken(ours, theirs, t.table, t.key);
  }
}

// The catalogue tables and the error texts of a file made before keep their columns where they were,
// every row its key, their indexes and the views over them; a row entered without a key is then never
// given the number of a row deleted before, as it was.
TEST_F(SchemaUpgradeTest, CatalogueKeysAndErrorNumbersAreNeverHandedOutAgainAfterTheUpgrade) {
  for (DatabaseKind kind : {DatabaseKind::Main, DatabaseKind::Languages}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Connection& database = db.open(kind);
    QStringList tables;
    QList<QStringList> columns;
    QList<QList<QVariantList>> rows;
    for (const NeverReusedKey& t : kNeverReusedKeys) {
      if (t.kind != kind) continue;
      tables << t.table;
      columns << SchemaTestDatabase::tableColumns(database, t.table);
      rows << SchemaTestDatabase::rows(database, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.table, t.key));
    }
    const QStringList objects = schemaObjectNames(database);
    // The number the next row entered without a key gets after the last row was deleted (tried and
    // taken back), and the number that row had.
    const auto numberAfterDelete = [&](const NeverReusedKey& t) {
      database.BeginTrans();
      const QString maxKey = QStringLiteral("SELECT MAX(%1) FROM %2").arg(t.key, t.table);
      database.Execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.table));
      const qlonglong deleted = database.scalar(maxKey).toLongLong();
      database.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.table, t.key), {deleted});
      database.Execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.table));
      const qlonglong given = database.scalar(maxKey).toLongLong();
      database.RollbackTrans();
      return std::pair(deleted, given);
    };
    asMadeBeforeNeverReusedKeys(database, kind);
    const int before = SchemaUpgrade::versionOf(database);
    for (const NeverReusedKey& t : kNeverReusedKeys) {
      if (t.kind != kind) continue;
      SCOPED_TRACE(t.table);
      EXPECT_FALSE(database.tableInfo(t.table)->autoIncrement);
      const auto [deleted, given] = numberAfterDelete(t);
      EXPECT_EQ(given, deleted);  // what a recordset holding the deleted row would take for it
    }

    const QStringList done = SchemaUpgrade::run(kind, database);
    ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(kind, before));  // the main file's later steps too
    EXPECT_EQ(done.first(), QStringLiteral("upgraded the %1 %2 to schema version %3: %4 (%5)")
                                .arg(schema::DatabaseCreator::describe(kind), db.path(kind))
                                .arg(before + 1)
                                .arg(kind == DatabaseKind::Main ? "catalogue keys never handed out again"
                                                                : "error numbers never handed out again",
                                     tables.join(", ")));
    EXPECT_EQ(SchemaUpgrade::versionOf(database), SchemaUpgrade::currentVersion(kind));
    EXPECT_EQ(schemaObjectNames(database), objects);
    int i = 0;
    for (const NeverReusedKey& t : kNeverReusedKeys) {
      if (t.kind != kind) continue;
      SCOPED_TRACE(t.table);
      EXPECT_TRUE(database.tableInfo(t.table)->autoIncrement);
      EXPECT_EQ(SchemaTestDatabase::tableColumns(database, t.table), columns[i]);
      EXPECT_EQ(SchemaTestDatabase::rows(database, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.table, t.key)), rows[i]);
      const auto [deleted, given] = numberAfterDelete(t);
      EXPECT_EQ(given, deleted + 1);
      ++i;
    }
    EXPECT_TRUE(SchemaUpgrade::run(kind, database).isEmpty());
  }
}

TEST_F(SchemaUpgradeTest, AnEarlierBuildsControlResultsKeepEveryRowAndGetNoCommentAndTheCommentTableIsMade) {
  Connection& main = db.main();
  main.executeScript(
      "INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_RunID, CLR_ZScore, CLR_UsedForQC, CLR_LevelsID) VALUES "
      "(10, 1, 0.5, -1, 1), (11, 1, -1.25, 0, 2), (12, 2, 3.5, -1, 1);"
      "DELETE FROM ControlLevelResults WHERE CLR_ResultsID = 11");
  const QStringList earlierColumns = SchemaTestDatabase::tableColumns(main, "ControlLevelResults").mid(0, 8);
  const QString select = QStringLiteral("SELECT %1 FROM ControlLevelResults ORDER BY CLR_ID").arg(quotedColumns(earlierColumns));
  const QList<QVariantList> before = SchemaTestDatabase::rows(main, select);
  ASSERT_EQ(before.size(), 2);
  QStringList objects;
  for (const QVariantList& row : SchemaTestDatabase::rows(main, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"))
    objects << row.first().toString();
  asMadeBeforeComments(main);
  ASSERT_EQ(SchemaTestDatabase::tableColumns(main, "ControlLevelResults"), earlierColumns);

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 1));
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 2: the QC comments "
                                         "(ControlLevelResults.CLR_CommentID, ControlLevelResults_Comment, QCComments)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "ControlLevelResults"), earlierColumns + QStringList{"CLR_CommentID"});
  EXPECT_EQ(SchemaTestDatabase::rows(main, select), before);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM ControlLevelResults WHERE CLR_CommentID = 0").toInt(), 2);
  // The same tables and indexes as a new file, and the comment table takes rows.
  QStringList after;
  for (const QVariantList& row : SchemaTestDatabase::rows(main, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"))
    after << row.first().toString();
  EXPECT_EQ(after, objects);
  main.Execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Reagent changed', 1)");
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT QCCom_ID FROM QCComments").toInt(), 1);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, ControlResultsOfAnUnknownLayoutAreRefusedAndTheFileStaysAtItsSchema) {
  Connection& main = db.main();
  asMadeBeforeComments(main);
  main.executeScript("ALTER TABLE ControlLevelResults ADD COLUMN CLR_Other TEXT");
  const platform::Error error = caughtError([&] { SchemaUpgrade::run(DatabaseKind::Main, main); });
  EXPECT_EQ(error.number(), SchemaUpgrade::UnknownLayout);
  EXPECT_TRUE(error.description().contains(QStringLiteral("the table ControlLevelResults of %1 has the columns")
                                               .arg(db.path(DatabaseKind::Main))))
      << error.description().toStdString();
  EXPECT_EQ(SchemaUpgrade::versionOf(main), 1);
  EXPECT_FALSE(SchemaTestDatabase::scalar(main, "SELECT 1 FROM sqlite_schema WHERE name = 'QCComments'").isValid());
}

TEST_F(SchemaUpgradeTest, AnEarlierBuildsFinishedSamplesCountAsPrintedAndTheRecordOfAutomaticPrintsIsMade) {
  Connection& main = db.main();
  // Finished samples (20), one in process (1) and one waiting (0), with a gap in their numbers.
  main.executeScript("INSERT INTO Samples (Sam_Type, Sam_Status) VALUES (1, 20), (1, 1), (2, 20), (1, 0), (1, 20);"
                     "DELETE FROM Samples WHERE Sam_Status = 20 AND Sam_Type = 2");
  const QList<QVariantList> finished =
      SchemaTestDatabase::rows(main, "SELECT Sam_ID FROM Samples WHERE Sam_Status = 20 ORDER BY Sam_ID");
  ASSERT_EQ(finished.size(), 2);
  QStringList objects;
  for (const QVariantList& row : SchemaTestDatabase::rows(main, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"))
    objects << row.first().toString();
  asMadeBeforeAutoPrints(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 2);

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 2));
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 3: the record of automatic "
                                         "prints (SampleAutoPrints, SampleAutoPrints_Sample)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  // What the earlier build finished is noted as printed, each once; nothing else is.
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT SAP_SamplesID FROM SampleAutoPrints ORDER BY SAP_ID"), finished);
  QStringList after;
  for (const QVariantList& row : SchemaTestDatabase::rows(main, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"))
    after << row.first().toString();
  EXPECT_EQ(after, objects);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, ANewDatabaseHasAnEmptyRecordOfAutomaticPrints) {
  EXPECT_EQ(SchemaTestDatabase::scalar(db.main(), "SELECT COUNT(*) FROM SampleAutoPrints").toInt(), 0);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(db.main(), "SampleAutoPrints"),
            (QStringList{"SAP_ID", "SAP_SamplesID", "SAP_TimePrinted"}));
}

TEST_F(SchemaUpgradeTest, AnEarlierBuildsSamplesGetTheirDayIndexInOneStepThatLeavesNothingWhenItFails) {
  Connection& main = db.main();
  main.executeScript("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_TimeCreated) VALUES (1, 20, 46000.5), (1, 20, 46001.5)");
  const QString day = "SELECT Sam_ID FROM Samples WHERE Sam_TimeCreated >= 46001 AND Sam_TimeCreated < 46002";
  const QList<QVariantList> before = SchemaTestDatabase::rows(main, day);
  ASSERT_EQ(before.size(), 1);
  asMadeBeforeRangeIndexes(main);
  ASSERT_FALSE(SchemaTestDatabase::scalar(main, "SELECT 1 FROM sqlite_schema WHERE name = 'Samples_TimeCreated'").isValid());

  // A step that fails half-way: something of the index's name is in the way. The file stays at its
  // schema number, with nothing of the step in it.
  expectAStepBlockedByAView(main, QStringLiteral("Samples_TimeCreated"), 3, [&] {
    EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT type FROM sqlite_schema WHERE name = 'Samples_TimeCreated'").toString(),
              QStringLiteral("view"));
  });

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 3));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 4: indexes for date ranges "
                                         "(Samples_TimeCreated, Samples_AccessionNum, Results_LISSendTag)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(SchemaTestDatabase::rows(main, day), before);
  const QString plan = schema::testing::queryPlanSteps(main, day).join("; ");
  EXPECT_TRUE(plan.contains(QRegularExpression("^SEARCH Samples USING (COVERING )?INDEX Samples_TimeCreated"))) << plan.toStdString();
  // A sample by its accession number (the worklist asks before adding one).
  const QStringList accession =
      schema::testing::queryPlanSteps(main, "SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum = ?");
  EXPECT_EQ(accession.value(0), "SEARCH Samples USING COVERING INDEX Samples_AccessionNum (Sam_AccessionNum=?)")
      << accession.join("; ").toStdString();
  // The send queue's read at start: the results still tagged, not every result stored.
  const QStringList queue =
      schema::testing::queryPlanSteps(main, "SELECT * FROM Results WHERE Res_LISSendTag <> 0 ORDER BY Res_ID");
  EXPECT_EQ(queue.value(0), "SCAN Results USING INDEX Results_LISSendTag") << queue.join("; ").toStdString();
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

namespace {

// The start's two catch-up reads as the host asks them (automatic sending's and the missed prints'), and
// the forms they had before: through the partial index of the results never sent, and through every
// result and every finished sample.
const char* const kUnsentResults =
    "SELECT r.Res_ID, r.Res_Type, r.Res_SamplesID, s.Sam_Status = ?1 "
    "FROM ResultAutoSendsDue AS d CROSS JOIN Results AS r ON r.Res_ID = d.RASD_ResultsID "
    "LEFT JOIN Samples AS s ON s.Sam_ID = r.Res_SamplesID "
    "WHERE r.Res_Status >= 20 AND r.Res_LISSendCount = 0 AND r.Res_LISSendTag = 0 AND r.Res_ClearedFromLIS = 0 "
    "ORDER BY d.RASD_ResultsID";
const char* const kUnsentResultsThroughIndex =
    "SELECT r.Res_ID, r.Res_Type, r.Res_SamplesID, k.Kits_TestsID = ?2 AND s.Sam_Status = ?1 "
    "FROM Results AS r LEFT JOIN Kits AS k ON k.Kits_ID = r.Res_KitsID "
    "LEFT JOIN Samples AS s ON s.Sam_ID = r.Res_SamplesID "
    "WHERE r.Res_Status >= 20 AND r.Res_LISSendCount = 0 AND r.Res_LISSendTag = 0 AND r.Res_ClearedFromLIS = 0 "
    "ORDER BY r.Res_ID";
const char* const kUnsentResultsBefore =
    "SELECT r.Res_ID, r.Res_Type, r.Res_SamplesID, k.Kits_TestsID = ?2 AND s.Sam_Status = ?1 "
    "FROM Results AS r LEFT JOIN Kits AS k ON k.Kits_ID = r.Res_KitsID "
    "LEFT JOIN Samples AS s ON s.Sam_ID = r.Res_SamplesID "
    "WHERE r.Res_Status >= ?1 AND r.Res_LISSendCount = 0 AND r.Res_LISSendTag = 0 AND r.Res_ClearedFromLIS = 0 "
    "ORDER BY r.Res_ID";
const char* const kMissedPrints =
    "SELECT Sam_ID, Sam_Type, Sam_AccessionNum, SAPD_PrintFailure FROM SampleAutoPrintsDue CROSS JOIN Samples ON "
    "Sam_ID = SAPD_SamplesID WHERE Sam_Status = ?1 AND NOT EXISTS (SELECT 1 FROM SampleAutoPrints WHERE "
    "SAP_SamplesID = Sam_ID) ORDER BY Sam_ID";
const char* const kMissedPrintsBefore =
    "SELECT Sam_ID, Sam_Type, Sam_AccessionNum FROM Samples WHERE Sam_Status = ?1 AND NOT EXISTS "
    "(SELECT 1 FROM SampleAutoPrints WHERE SAP_SamplesID = Sam_ID) ORDER BY Sam_ID";

// The first three columns of each row, the status of a finished sample or result (20) and the repeat
// series' test bound as the host binds them.
QList<QVariantList> bound(Connection& connection, const char* sql) {
  QList<QVariantList> rows;
  const QString text = QString::fromLatin1(sql);
  platform::db::Statement query(connection.handle(), text);
  query.bindAll(text.contains(QLatin1String("?2")) ? QVariantList{20, 31} : QVariantList{20});
  while (query.step()) rows.append({query.value(0), query.value(1), query.value(2)});
  return rows;
}

}  // namespace

TEST_F(SchemaUpgradeTest, AVersionFourFileGetsTheStartsCatchUpRecordsAndTheStartReadsOnlyWhatAStopLeft) {
  Connection& main = db.main();
  // Samples: finished and printed (1), finished and never printed (2, 5), in process (3), waiting (4).
  // Results: sent, tagged, cleared, in process and never sent (the last two of sample 2 and 5). The
  // lab's LIS is on (where it is off, nothing is owed to automatic sending).
  main.executeScript(
      "UPDATE VarenluxConfiguration SET IC_LISMode = 1;"
      "INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_AccessionNum) VALUES (1, 1, 20, 'P'), (2, 1, 20, 'M1'), "
      "(3, 1, 1, 'R'), (4, 1, 0, 'W'), (5, 2, 20, 'M2');"
      "INSERT INTO SampleAutoPrints (SAP_SamplesID) VALUES (1);"
      "INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_LISSendCount, Res_LISSendTag, "
      "Res_ClearedFromLIS) VALUES (1, 1, 1, 20, 1, 0, 0), (1, 1, 1, 20, 0, -1, 0), (1, 1, 1, 20, 0, 0, -1), "
      "(3, 1, 1, 1, 0, 0, 0), (2, 1, 1, 20, 0, 0, 0), (5, 1, 2, 31, 0, 0, 0)");
  asMadeBeforeStartCatchUp(main);
  const QList<QVariantList> results = bound(main, kUnsentResultsBefore);
  const QList<QVariantList> samples = bound(main, kMissedPrintsBefore);
  ASSERT_EQ(results.size(), 2);
  ASSERT_EQ(samples.size(), 2);

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 5));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 6: what a start catches up "
                                         "on (SampleAutoPrintsDue, SampleAutoPrintsDue_Sample, SampleAutoPrintsDue_Added, "
                                         "SampleAutoPrintsDue_Finished, SampleAutoPrintsDue_Done)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  // The same rows in the same order as the reads of everything.
  EXPECT_EQ(bound(main, kUnsentResults), results);
  EXPECT_EQ(bound(main, kMissedPrints), samples);
  // Each walks its own few rows: the results still to judge, the samples still owed a print.
  const QStringList unsentPlan = schema::testing::queryPlanSteps(main, kUnsentResults);
  EXPECT_TRUE(unsentPlan.value(0).startsWith("SCAN d")) << unsentPlan.join("; ").toStdString();
  const QStringList missedPlan = schema::testing::queryPlanSteps(main, kMissedPrints);
  EXPECT_TRUE(missedPlan.value(0).startsWith("SCAN SampleAutoPrintsDue")) << missedPlan.join("; ").toStdString();
  EXPECT_EQ(missedPlan.value(1), "SEARCH Samples USING INTEGER PRIMARY KEY (rowid=?)") << missedPlan.join("; ").toStdString();

  // From now on the engine keeps the record, whichever program writes: a sample that finishes, or is
  // stored finished, is owed its print; its record of the print takes it off; a sample finishing again
  // after its print is not owed it again.
  main.executeScript("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 3;"
                     "INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status) VALUES (6, 1, 20), (7, 1, 1);"
                     "INSERT INTO SampleAutoPrints (SAP_SamplesID) VALUES (2);"
                     "UPDATE Samples SET Sam_Status = 1 WHERE Sam_ID = 1; UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1;"
                     "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 5");
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT SAPD_SamplesID FROM SampleAutoPrintsDue ORDER BY SAPD_SamplesID"),
            (QList<QVariantList>{{3}, {5}, {6}}));
  EXPECT_EQ(bound(main, kMissedPrints), bound(main, kMissedPrintsBefore));
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AVersionSixFileGetsTheRecordOfAdjustmentPrintsOwedInAStepOfItsOwn) {
  Connection& main = db.main();
  main.executeScript("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus) VALUES (1, 10), (1, 11)");
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeAdjustmentPrints(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 6);

  // A step that fails half-way (something of its index's name is in the way) leaves the file at its
  // schema number with nothing of the step in it, the table made before the failure included.
  expectAStepBlockedByAView(main, QStringLiteral("AdjustmentAutoPrintsDue_Adjustment"), 6, [&] {
    EXPECT_FALSE(SchemaTestDatabase::scalar(main, "SELECT 1 FROM sqlite_schema WHERE name = 'AdjustmentAutoPrintsDue'").isValid());
  });

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 6));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 7: the record of adjustment "
                                         "prints owed (AdjustmentAutoPrintsDue, AdjustmentAutoPrintsDue_Adjustment)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "AdjustmentAutoPrintsDue"),
            (QStringList{"AAPD_ID", "AAPD_AdjustmentHistoriesID", "AAPD_TimeFinished", "AAPD_PrintFailure"}));
  // It starts empty: what an earlier build finished it printed as well as it could.
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM AdjustmentAutoPrintsDue").toInt(), 0);
  // The start's read walks the record of what a stop left, not every adjustment stored.
  const QStringList plan = schema::testing::queryPlanSteps(
      main, "SELECT AAPD_AdjustmentHistoriesID, EXISTS (SELECT 1 FROM AdjustmentHistories WHERE AdjHist_ID = "
            "AAPD_AdjustmentHistoriesID), MAX(AAPD_PrintFailure) FROM AdjustmentAutoPrintsDue GROUP BY "
            "AAPD_AdjustmentHistoriesID ORDER BY AAPD_AdjustmentHistoriesID");
  EXPECT_TRUE(plan.value(0).startsWith("SCAN AdjustmentAutoPrintsDue")) << plan.join("; ").toStdString();
  EXPECT_FALSE(plan.join("; ").contains("SCAN AdjustmentHistories")) << plan.join("; ").toStdString();
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AVersionSevenFileGetsTheRecordOfResultsStillToJudgeInOneStepAndTheStartReadsOnlyThat) {
  Connection& main = db.main();
  // Results: sent, tagged, cleared, in process, and never sent: finished (1, 2), in error (3, in a sample
  // in process), declined at an earlier start (a patient out of control) and one without a sample row.
  // The lab's LIS is on (where it is off, nothing is owed to automatic sending).
  main.executeScript(
      "UPDATE VarenluxConfiguration SET IC_LISMode = 1;"
      "INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status) VALUES (1, 1, 20), (2, 2, 20), (3, 1, 1);"
      "INSERT INTO Results (Res_ID, Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_LISSendCount, Res_LISSendTag, "
      "Res_ClearedFromLIS, Res_InControl) VALUES (1, 1, 1, 1, 20, 1, 0, 0, 0), (2, 1, 1, 1, 20, 0, -1, 0, 0), "
      "(3, 1, 1, 1, 20, 0, 0, -1, 0), (4, 3, 1, 1, 1, 0, 0, 0, 0), (5, 1, 1, 1, 20, 0, 0, 0, 0), (6, 2, 1, 2, 31, 0, 0, 0, 0), "
      "(7, 3, 1, 1, 45, 0, 0, 0, 0), (8, 1, 1, 1, 20, 0, 0, 0, 1), (9, 9, 1, 1, 39, 0, 0, 0, 0)");
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeResultAutoSends(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 7);
  const QList<QVariantList> results = bound(main, kUnsentResultsThroughIndex);
  ASSERT_EQ(results.size(), 5);
  ASSERT_EQ(results, bound(main, kUnsentResultsBefore));

  // A step that fails half-way (something of the record's index name is in the way) leaves the file at
  // schema 7 with its partial index and nothing of the step.
  expectAStepBlockedByAView(main, QStringLiteral("ResultAutoSendsDue_Result"), 7, [&] {
    EXPECT_FALSE(SchemaTestDatabase::scalar(main, "SELECT 1 FROM sqlite_schema WHERE name = 'ResultAutoSendsDue'").isValid());
    EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT type FROM sqlite_schema WHERE name = 'Results_Unsent'").toString(), "index");
  });

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 7));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 8: the results automatic "
                                         "sending has still to judge (ResultAutoSendsDue, ResultAutoSendsDue_Result, "
                                         "ResultAutoSendsDue_Added, ResultAutoSendsDue_Finished, ResultAutoSendsDue_Done, "
                                         "ResultAutoSendsDue_Gone, Results_Unsent dropped)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  // The first start judges every result the earlier build would have judged again: the same rows in the
  // same order, read through the record and the results' key, without a sort.
  EXPECT_EQ(bound(main, kUnsentResults), results);
  EXPECT_EQ(schema::testing::queryPlanSteps(main, kUnsentResults).join("; ").toStdString(),
            "SCAN d USING COVERING INDEX ResultAutoSendsDue_Result; SEARCH r USING INTEGER PRIMARY KEY (rowid=?); "
            "SEARCH s USING INTEGER PRIMARY KEY (rowid=?) LEFT-JOIN");

  // From now on the engine keeps the record, whichever program writes. Automatic sending takes off
  // what it judged (results 5, 8 and 9 here); then each change below, in order, leaves the record as shown.
  const auto record = [&] {
    QList<int> ids;
    for (const QVariantList& row : SchemaTestDatabase::rows(main, "SELECT RASD_ResultsID FROM ResultAutoSendsDue ORDER BY 1"))
      ids << row.first().toInt();
    return ids;
  };
  main.executeScript("DELETE FROM ResultAutoSendsDue WHERE RASD_ResultsID IN (5, 8, 9)");
  ASSERT_EQ(record(), (QList<int>{6, 7}));
  const struct {
    const char* change;
    QList<int> record;
  } steps[] = {
      {"INSERT INTO Results (Res_ID, Res_SamplesID, Res_Status) VALUES (10, 1, 20), (11, 1, 1), (12, 1, 0)", {6, 7, 10}},
      {"INSERT INTO Results (Res_ID, Res_SamplesID, Res_Status, Res_LISSendTag) VALUES (13, 1, 20, -1)", {6, 7, 10}},
      {"UPDATE Results SET Res_Status = 20 WHERE Res_ID = 11", {6, 7, 10, 11}},
      {"UPDATE Results SET Res_Status = 33 WHERE Res_ID IN (10, 11)", {6, 7, 10, 11}},  // finished still
      {"UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = 6", {7, 10, 11}},       // tagged
      {"UPDATE Results SET Res_LISSendCount = 1 WHERE Res_ID = 7", {10, 11}},          // sent
      {"UPDATE Results SET Res_ClearedFromLIS = -1 WHERE Res_ID = 10", {11}},          // cleared
      {"UPDATE Results SET Res_Status = 1 WHERE Res_ID = 11", {}},                      // run again
      {"UPDATE Results SET Res_Status = 20 WHERE Res_ID IN (11, 12)", {11, 12}},       // finished (again)
      {"DELETE FROM Results WHERE Res_ID = 12", {11}},
      // Judged before: no longer finishing, not again; finishing after a new run, again.
      {"UPDATE Results SET Res_Status = 31 WHERE Res_ID IN (5, 8)", {11}},
      {"UPDATE Results SET Res_Status = 1 WHERE Res_ID = 5; UPDATE Results SET Res_Status = 20 WHERE Res_ID = 5", {5, 11}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    main.executeScript(step.change);
    EXPECT_EQ(record(), step.record);
  }
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AVersionEightFileNotesTheKeysItsLinkRowsNameWithoutASampleAndItsCleanUpDeletesTheSameRows) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  QStringList thisBuilds;
  for (const schema::testing::SampleLinkTable& link : kSampleLinkTables)
    thisBuilds << SchemaTestDatabase::storedQuerySql(main, QString::fromLatin1(link.orphanQuery));
  asMadeBeforeSampleLinksToCheck(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 8);
  // Made by the earlier build: link rows of a sample there (1), of a sample deleted (2), of keys that
  // never named a sample (99, 0, NULL), in every link table; and a lab's own text for one orphan query.
  main.executeScript("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status) VALUES (1, 1, 20), (2, 1, 20)");
  for (const schema::testing::SampleLinkTable& link : kSampleLinkTables)
    main.executeScript(QStringLiteral("INSERT INTO %1 (%2) VALUES (1), (2), (99), (0), (NULL), (1)")
                           .arg(QLatin1String(link.table), QLatin1String(link.key)));
  main.executeScript("DELETE FROM Samples WHERE Sam_ID = 2");
  const QString labsOwn = QStringLiteral("DELETE FROM VerifierSamples WHERE VS_SamplesID = 99");
  main.Execute(QStringLiteral("UPDATE StoredQueries SET SqlText = ? WHERE Name = 'qryDeleteOrphanRecsVS'"), {labsOwn});

  // A step that fails at its end (the stored queries cannot be written) leaves the file at schema 8 with
  // nothing of the step in it.
  main.executeScript("CREATE TRIGGER NoQueryChanges BEFORE UPDATE ON StoredQueries BEGIN SELECT RAISE(ABORT, 'kept'); END");
  main.clearSchemaCache();
  EXPECT_NE(caughtError([&] { SchemaUpgrade::run(DatabaseKind::Main, main); }).number(), 0);
  EXPECT_EQ(SchemaUpgrade::versionOf(main), 8);
  EXPECT_FALSE(SchemaTestDatabase::scalar(main, "SELECT 1 FROM sqlite_schema WHERE name = 'SampleLinksToCheck'").isValid());
  EXPECT_EQ(SchemaTestDatabase::storedQuerySql(main, "qryDeleteOrphanRecsPS"), walkOfEveryLinkRow(kSampleLinkTables[0]));
  main.executeScript("DROP TRIGGER NoQueryChanges");
  main.clearSchemaCache();

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 8));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 9: the sample keys the "
                                             "clean-up looks at (SampleLinksToCheck, SampleLinksToCheck_SampleGone, "
                                             "SampleLinksToCheck_SampleRekeyed, SampleLinksToCheck_PSAdded, "
                                             "SampleLinksToCheck_PSMoved, SampleLinksToCheck_VSAdded, SampleLinksToCheck_VSMoved, "
                                             "SampleLinksToCheck_CLSAdded, SampleLinksToCheck_CLSMoved, "
                                             "SampleLinksToCheck_ASAdded, SampleLinksToCheck_ASMoved, qryDeleteOrphanRecsPS, "
                                             "qryDeleteOrphanRecsCLS, qryDeleteOrphanRecsAS)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  // The record starts with every key that a link row names without its sample; the lab's text stays.
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT COALESCE(SLTC_SamplesID, 'none') FROM SampleLinksToCheck ORDER BY 1"),
            (QList<QVariantList>{{0}, {2}, {99}, {"none"}}));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(SchemaTestDatabase::storedQuerySql(main, QString::fromLatin1(kSampleLinkTables[i].orphanQuery)),
              i == 1 ? labsOwn : thisBuilds.at(i));

  // The orphan queries delete what the walk of every link row deleted, searching the noted keys only.
  const auto linkRows = [&] {
    QList<QVariantList> rows;
    for (const schema::testing::SampleLinkTable& link : kSampleLinkTables)
      rows << SchemaTestDatabase::rows(main, QStringLiteral("SELECT '%1', rowid, %2 FROM %1 ORDER BY rowid")
                                                 .arg(QLatin1String(link.table), QLatin1String(link.key)));
    return rows;
  };
  main.BeginTrans();
  for (const schema::testing::SampleLinkTable& link : kSampleLinkTables)
    main.Execute(link.table == QLatin1String("VerifierSamples") ? labsOwn : walkOfEveryLinkRow(link));
  const QList<QVariantList> walked = linkRows();
  main.RollbackTrans();
  ASSERT_EQ(walked.size(), 4 * 6 - 3 * 4 - 1);
  for (const schema::testing::SampleLinkTable& link : kSampleLinkTables) {
    const QString sql = SchemaTestDatabase::storedQuerySql(main, QString::fromLatin1(link.orphanQuery));
    const QStringList steps = schema::testing::queryPlanSteps(main, sql);
    EXPECT_FALSE(steps.join("; ").contains(QStringLiteral("SCAN %1").arg(QLatin1String(link.table)))) << steps.join("; ").toStdString();
    main.Execute(sql);
  }
  EXPECT_EQ(linkRows(), walked);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

// An events database of the first build (schema 0): the queries of one severity returned the detail rows
// too. The step gives them this build's text, so that they leave the detail rows out as the event list's
// normal view does; a text a lab wrote itself stays.
TEST_F(SchemaUpgradeTest, AnEarlierEventLogsSeverityQueriesLeaveTheDetailRowsOut) {
  Connection& errors = db.open(DatabaseKind::Errors);
  const struct {
    const char* query;
    const char* levels;
    int level;
  } queries[] = {{"qryWarningsOnly", "1, 11", 1}, {"qryErrorsOnly", "2, 12", 2}, {"qrySevereOnly", "3, 13", 3}};
  QStringList thisBuilds;
  for (const auto& q : queries) {
    thisBuilds << SchemaTestDatabase::storedQuerySql(errors, QString::fromLatin1(q.query));
    errors.Execute(QStringLiteral("UPDATE StoredQueries SET SqlText = ? WHERE Name = ?"),
                   {QStringLiteral("SELECT * FROM ZEPErrors\n WHERE Number BETWEEN :StartNumber AND :EndNumber\n"
                                   "   AND DateAndTime BETWEEN :StartDate AND :EndDate\n   AND SeverityLevel IN (%1)\n"
                                   " ORDER BY DateAndTime, rowid")
                        .arg(QLatin1String(q.levels)),
                    QString::fromLatin1(q.query)});
  }
  const QString labsOwn = QStringLiteral("SELECT * FROM ZEPErrors WHERE SeverityLevel IN (3, 13)");
  errors.Execute(QStringLiteral("UPDATE StoredQueries SET SqlText = ? WHERE Name = 'qrySevereOnly'"), {labsOwn});
  errors.executeScript("PRAGMA user_version = 0");
  for (const int level : {1, 11, 2, 12, 3, 13})
    errors.Execute(QStringLiteral("INSERT INTO ZEPErrors (Number, SeverityLevel, DateAndTime) VALUES (?, ?, 45950.5)"),
                   {-2147220992 + level, level});

  const QStringList done = SchemaUpgrade::run(DatabaseKind::Errors, errors);
  EXPECT_EQ(done, QStringList{QStringLiteral("upgraded the errors database %1 to schema version 1: detail rows only in the "
                                             "detailed view (qryWarningsOnly, qryErrorsOnly)")
                                  .arg(db.path(DatabaseKind::Errors))});
  EXPECT_EQ(SchemaUpgrade::versionOf(errors), 1);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(queries[i].query);
    const QString sql = SchemaTestDatabase::storedQuerySql(errors, QString::fromLatin1(queries[i].query));
    EXPECT_EQ(sql, thisBuilds.at(i));
    EXPECT_EQ(SchemaTestDatabase::rows(errors, QStringLiteral("SELECT SeverityLevel FROM (%1)").arg(sql),
                                       {-2147220992, -2147220892, 45000.0, 46000.0}),
              (QList<QVariantList>{{queries[i].level}}))
        << sql.toStdString();
  }
  EXPECT_EQ(SchemaTestDatabase::storedQuerySql(errors, "qrySevereOnly"), labsOwn);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Errors, errors).isEmpty());
}

// The records of prints owed get the reason of a failed print at their end; every row an earlier build
// left stays, with no reason (it did not know one).
TEST_F(SchemaUpgradeTest, AVersionNineFileKeepsItsPrintsOwedAndGetsTheirFailureReasons) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforePrintFailures(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 9);
  main.executeScript("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status) VALUES (4, 1, 20);"
                     "INSERT INTO AdjustmentAutoPrintsDue (AAPD_AdjustmentHistoriesID) VALUES (12)");
  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 9));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 10: why an automatic print "
                                         "owed had failed (SampleAutoPrintsDue.SAPD_PrintFailure, "
                                         "AdjustmentAutoPrintsDue.AAPD_PrintFailure)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "SampleAutoPrintsDue"),
            (QStringList{"SAPD_ID", "SAPD_SamplesID", "SAPD_PrintFailure"}));
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT SAPD_SamplesID, COALESCE(SAPD_PrintFailure, 'none') FROM SampleAutoPrintsDue"),
            (QList<QVariantList>{{4, "none"}}));
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT AAPD_AdjustmentHistoriesID, COALESCE(AAPD_PrintFailure, 'none') FROM "
                                           "AdjustmentAutoPrintsDue"),
            (QList<QVariantList>{{12, "none"}}));
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AVersionTenFileGetsAnEmptyRecordOfAStatusMessagesRecordsStored) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeStoredStatusRecords(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 10);
  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 10));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 11: the record of a status "
                                         "message's records stored (StoredStatusRecords)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "StoredStatusRecords"),
            (QStringList{"SSR_ID", "SSR_Message", "SSR_Record"}));
  // It starts empty: a message an earlier build left unacknowledged is handled whole, as it would have.
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM StoredStatusRecords").toInt(), 0);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AVersionElevenFileGetsAnEmptyRecordOfWhereTheTubesStood) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeStoredTubeModel(main);
  ASSERT_EQ(SchemaUpgrade::versionOf(main), 11);
  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 11));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 12: where the tubes stood after "
                                         "the latest status message (StoredTubeModel)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "StoredTubeModel"),
            (QStringList{"STM_ID", "STM_Message", "STM_Model", "STM_MessageTime"}));
  // It starts empty: an earlier build kept no tube positions, and a start after it places what it can.
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM StoredTubeModel").toInt(), 0);
  // One row at most.
  main.executeScript("INSERT INTO StoredTubeModel (STM_ID, STM_Model) VALUES (1, '{}')");
  EXPECT_THROW(main.executeScript("INSERT INTO StoredTubeModel (STM_ID, STM_Model) VALUES (2, '{}')"), platform::Error);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AVersionFourteenFileGetsAnEmptyRecordOfAutomaticPrintsBegun) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeAutoPrintsBegun(main);
  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 14));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 15: the record of automatic prints "
                                         "begun (AutoPrintsBegun, AutoPrintsBegun_Report)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "AutoPrintsBegun"),
            (QStringList{"APB_ID", "APB_Kind", "APB_Key", "APB_Destination", "APB_Where", "APB_Name", "APB_BegunTime", "APB_JobID"}));
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM AutoPrintsBegun").toInt(), 0);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  // One report's notes are read, numbered and dropped through the step's index, never by reading every note.
  for (const char* sql : {"SELECT APB_Destination, APB_Where, APB_Name, APB_JobID FROM AutoPrintsBegun "
                          "WHERE APB_Kind = ? AND APB_Key = ? ORDER BY APB_ID",
                          "UPDATE AutoPrintsBegun SET APB_JobID = ? WHERE APB_Kind = ? AND APB_Key = ?",
                          "DELETE FROM AutoPrintsBegun WHERE APB_Kind = ? AND APB_Key = ?"}) {
    const QString plan = schema::testing::queryPlanSteps(main, QString::fromLatin1(sql)).join("; ");
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX AutoPrintsBegun_Report"))) << sql << ": " << plan.toStdString();
  }
}

// A print an earlier build noted as begun keeps its note, without a queue's number: the next start
// prints it again rather than look for it by its name.
TEST_F(SchemaUpgradeTest, AVersionFifteenFileKeepsItsPrintsBegunWithoutAQueuesNumber) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeAutoPrintJobs(main);
  main.executeScript("INSERT INTO AutoPrintsBegun (APB_Kind, APB_Key, APB_Destination, APB_Where, APB_Name, APB_BegunTime) "
                     "VALUES (0, 7, 1, 'VLPDF', 'PatientShort', 1765800000)");
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
            (QStringList{QStringLiteral("upgraded the main database %1 to schema version 16: the printer queue's number of an "
                                       "automatic print begun (AutoPrintsBegun.APB_JobID)")
                            .arg(db.path(DatabaseKind::Main)),
                        QStringLiteral("upgraded the main database %1 to schema version 17: the record of what finished "
                                       "samples set off (SampleStepsDue, SampleStepsDue_Sample, SampleStepsDue_Finished, "
                                       "SampleStepsDue_Gone)")
                            .arg(db.path(DatabaseKind::Main)),
                        lisOffNotOwedStep(db.path(DatabaseKind::Main)), resultsSentUnansweredStep(db.path(DatabaseKind::Main)), stampMomentsStep(db.path(DatabaseKind::Main)), momentsKeyedStep(db.path(DatabaseKind::Main)), lisMessagesReceivedStep(db.path(DatabaseKind::Main)), demoKitCurvesStep(db.path(DatabaseKind::Main)), analyserRunsStep(db.path(DatabaseKind::Main)), judgedResultsIndexStep(db.path(DatabaseKind::Main))}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT APB_Name FROM AutoPrintsBegun WHERE APB_Key = 7").toString(),
            QStringLiteral("PatientShort"));
  EXPECT_TRUE(SchemaTestDatabase::scalar(main, "SELECT APB_JobID FROM AutoPrintsBegun WHERE APB_Key = 7").isNull());
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

// A file of the builds that noted every finished result for automatic sending, the LIS on or off: from
// the step on, a result that finishes while the LIS is off is not noted; the record there was is kept
// where the LIS is on (what a stop left while it was on) and emptied where it is off (it cannot tell
// what finished while the LIS was off from what a stop left before).
TEST_F(SchemaUpgradeTest, AVersionSeventeenFileNotesNoResultThatFinishesWhileTheLisIsOff) {
  const struct Case {
    const char* name;
    int lisMode;
    QList<int> keptOnTheRecord;
    const char* said;
  } cases[] = {{"LIS on", 1, {1, 2}, ""}, {"LIS off", 0, {}, ", the LIS is off: 2 results taken off ResultAutoSendsDue"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemaTestDatabase fresh;
    Connection& main = fresh.main();
    const auto triggers = [&] {
      return SchemaTestDatabase::rows(main, "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger' AND "
                                            "name LIKE 'ResultAutoSendsDue%' ORDER BY name");
    };
    const QList<QVariantList> made = triggers();
    asMadeBeforeLisOffNotOwed(main);
    main.executeScript(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISMode = %1; "
                                      "INSERT INTO Results (Res_ID, Res_Status) VALUES (1, 20), (2, 20), (3, 10)")
                           .arg(c.lisMode));
    EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
              (QStringList{lisOffNotOwedStep(fresh.path(DatabaseKind::Main), QLatin1String(c.said)),
                           resultsSentUnansweredStep(fresh.path(DatabaseKind::Main)), stampMomentsStep(fresh.path(DatabaseKind::Main)), momentsKeyedStep(fresh.path(DatabaseKind::Main)), lisMessagesReceivedStep(fresh.path(DatabaseKind::Main)), demoKitCurvesStep(fresh.path(DatabaseKind::Main)), analyserRunsStep(fresh.path(DatabaseKind::Main)), judgedResultsIndexStep(fresh.path(DatabaseKind::Main))}));
    EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
    EXPECT_EQ(triggers(), made);
    QList<QVariantList> kept;
    for (const int id : c.keptOnTheRecord) kept << QVariantList{id};
    EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT RASD_ResultsID FROM ResultAutoSendsDue ORDER BY 1"), kept);
    EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
    // From then on only what finishes while the LIS is on is noted, stored finished or finished later.
    main.executeScript("DELETE FROM ResultAutoSendsDue; UPDATE VarenluxConfiguration SET IC_LISMode = 0; "
                       "INSERT INTO Results (Res_ID, Res_Status) VALUES (4, 20), (5, 10); "
                       "UPDATE Results SET Res_Status = 20 WHERE Res_ID = 3; "
                       "UPDATE VarenluxConfiguration SET IC_LISMode = 2; "
                       "INSERT INTO Results (Res_ID, Res_Status) VALUES (6, 20); UPDATE Results SET Res_Status = 20 WHERE Res_ID = 5");
    EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT RASD_ResultsID FROM ResultAutoSendsDue ORDER BY 1"),
              (QList<QVariantList>{{5}, {6}}));
  }
}

// Where the folder recorded the lab's LIS choices, each result on the record is judged by what the LIS
// was when it finished: the latest choice made before then, or, before the first one, what that first
// choice switched from; not by what the LIS is at the upgrade. The step says what stays to be sent.
TEST_F(SchemaUpgradeTest, AVersionSeventeenFileKeepsOnTheRecordWhatFinishedWhileTheLisWasOnByTheChoicesItRecorded) {
  const struct Case {
    const char* name;
    const char* choices;  // mode and moment (UTC) of each, oldest first
    int lisMode;          // as the last choice left it
    QList<int> keptOnTheRecord;
  } cases[] = {
      // Switched on, off for a run, on again (the first result finished before the LIS was switched on).
      {"on, off, on", "(1, '2026-12-01T08:00:00Z'), (0, '2026-12-01T10:00:00Z'), (1, '2026-12-01T12:00:00Z')", 1, {2, 4}},
      // Owed while the LIS was on, then switched off before the upgrade: kept for a start after it is on.
      {"off, on, off", "(0, '2026-12-01T08:00:00Z'), (1, '2026-12-01T08:30:00Z'), (0, '2026-12-01T10:00:00Z')", 0, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemaTestDatabase fresh;
    Connection& main = fresh.main();
    asMadeBeforeLisOffNotOwed(main);
    // Results finished at 07:00, 09:00, 11:00 and 13:00 UTC, kept in local time as the results keep it.
    main.executeScript(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISMode = %1; "
                                      "INSERT INTO LISChoices (LISChoice_Mode, LISChoice_MadeUTC) VALUES %2; "
                                      "INSERT INTO Results (Res_ID, Res_Status, Res_TimeAnalyzed) VALUES "
                                      "(1, 20, julianday('2026-12-01T07:00:00Z', 'localtime') - 2415018.5), "
                                      "(2, 20, julianday('2026-12-01T09:00:00Z', 'localtime') - 2415018.5), "
                                      "(3, 20, julianday('2026-12-01T11:00:00Z', 'localtime') - 2415018.5), "
                                      "(4, 20, julianday('2026-12-01T13:00:00Z', 'localtime') - 2415018.5)")
                           .arg(c.lisMode)
                           .arg(QLatin1String(c.choices)));
    EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
              (QStringList{lisOffNotOwedStep(fresh.path(DatabaseKind::Main),
                                            QStringLiteral(", by the LIS choices the folder recorded: 2 results that finished "
                                                           "while the LIS was off taken off ResultAutoSendsDue, 2 that finished "
                                                           "while it was on kept for the next start with the LIS on")),
                          resultsSentUnansweredStep(fresh.path(DatabaseKind::Main)), stampMomentsStep(fresh.path(DatabaseKind::Main)), momentsKeyedStep(fresh.path(DatabaseKind::Main)), lisMessagesReceivedStep(fresh.path(DatabaseKind::Main)), demoKitCurvesStep(fresh.path(DatabaseKind::Main)), analyserRunsStep(fresh.path(DatabaseKind::Main)), judgedResultsIndexStep(fresh.path(DatabaseKind::Main))}));
    QList<QVariantList> kept;
    for (const int id : c.keptOnTheRecord) kept << QVariantList{id};
    EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT RASD_ResultsID FROM ResultAutoSendsDue ORDER BY 1"), kept);
  }
}

TEST_F(SchemaUpgradeTest, AVersionEighteenFileGetsAnEmptyRecordOfResultsSentUnansweredThatADeletedResultLeaves) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeResultsSentUnanswered(main);
  main.executeScript("INSERT INTO Results (Res_ID, Res_Status, Res_LISSendTag) VALUES (1, 20, -1), (2, 20, -1)");
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
            (QStringList{resultsSentUnansweredStep(db.path(DatabaseKind::Main)), stampMomentsStep(db.path(DatabaseKind::Main)), momentsKeyedStep(db.path(DatabaseKind::Main)), lisMessagesReceivedStep(db.path(DatabaseKind::Main)), demoKitCurvesStep(db.path(DatabaseKind::Main)), analyserRunsStep(db.path(DatabaseKind::Main)), judgedResultsIndexStep(db.path(DatabaseKind::Main))}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM ResultsSentUnanswered").toInt(), 0);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  // A result is noted once; a deleted result leaves the record; one result's note is found by its index.
  main.executeScript("INSERT OR IGNORE INTO ResultsSentUnanswered (RSU_ResultsID) VALUES (1), (2), (1); "
                     "DELETE FROM Results WHERE Res_ID = 2");
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT RSU_ResultsID FROM ResultsSentUnanswered"), (QList<QVariantList>{{1}}));
  const QString plan =
      schema::testing::queryPlanSteps(main, "DELETE FROM ResultsSentUnanswered WHERE RSU_ResultsID = ?").join("; ");
  EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH ResultsSentUnanswered USING INDEX ResultsSentUnanswered_Result"))) << plan.toStdString();
}

// The adjustments and analyses an earlier build stamped keep their local stamps and get no moment (which
// of two moments a stamp in a repeated hour stood for nobody can tell); from the upgrade on the engine keeps
// the moment of every stamp written, whichever program writes, and a row deleted takes its moment along.
TEST_F(SchemaUpgradeTest, AVersionNineteenFileKeepsTheMomentsOfWhatIsStampedFromThenOn) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeStampMoments(main);
  main.executeScript("INSERT INTO AdjustmentHistories (AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, "
                     "AdjHist_CalibrationDate) VALUES (900, 5, 10, 46000.5); "
                     "INSERT INTO Results (Res_ID, Res_KitsID, Res_Status, Res_TimeAnalyzed) VALUES (900, 5, 20, 46000.6)");
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main), (QStringList{stampMomentsStep(db.path(DatabaseKind::Main)), momentsKeyedStep(db.path(DatabaseKind::Main)), lisMessagesReceivedStep(db.path(DatabaseKind::Main)), demoKitCurvesStep(db.path(DatabaseKind::Main)), analyserRunsStep(db.path(DatabaseKind::Main)), judgedResultsIndexStep(db.path(DatabaseKind::Main))}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM AdjustmentMoments").toInt(), 0);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM ResultMoments").toInt(), 0);

  // The clock reads 2026-10-25 02:40 in the second pass of the repeated hour (01:40 UTC).
  const int64_t utc = 1792892400;
  const double local = 46320.0 + (2 * 60 + 40) / 1440.0;
  platform::Clock::setSource([local] { return local; });
  platform::Clock::setUtcSource([utc] { return utc; });
  main.executeScript("UPDATE AdjustmentHistories SET AdjHist_CalibrationDate = vl_now() WHERE AdjHist_ID = 900; "
                     "INSERT INTO AdjustmentHistories (AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus) VALUES (901, 5, 1); "
                     "UPDATE Results SET Res_TimeAnalyzed = vl_now() - 1.0 / 24 WHERE Res_ID = 900; "
                     "INSERT INTO Results (Res_ID, Res_KitsID, Res_Status) VALUES (901, 5, 1)");
  platform::Clock::reset();
  // A stamp written as now gets now; one written an hour earlier, an hour earlier; a row without a
  // stamp gets no moment.
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT AM_AdjustmentHistoriesID, AM_CreatedUTC, AM_CalibratedUTC FROM "
                                           "AdjustmentMoments ORDER BY 1"),
            (QList<QVariantList>{{900, QVariant::fromValue(nullptr), qlonglong(utc)}, {901, qlonglong(utc), QVariant::fromValue(nullptr)}}));
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT RM_ResultsID, RM_AnalyzedUTC FROM ResultMoments ORDER BY 1"),
            (QList<QVariantList>{{900, qlonglong(utc - 3600)}}));
  main.executeScript("DELETE FROM Results WHERE Res_ID = 900; DELETE FROM AdjustmentHistories WHERE AdjHist_ID = 901");
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM ResultMoments").toInt(), 0);
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT AM_AdjustmentHistoriesID FROM AdjustmentMoments"), (QList<QVariantList>{{900}}));
  for (const char* lookUp : {"SELECT RM_AnalyzedUTC FROM ResultMoments WHERE RM_ResultsID = ?",
                             "SELECT AM_CalibratedUTC FROM AdjustmentMoments WHERE AM_AdjustmentHistoriesID = ?"}) {
    const QString plan = schema::testing::queryPlanSteps(main, lookUp).join("; ");
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INTEGER PRIMARY KEY"))) << plan.toStdString();
  }
}

TEST_F(SchemaUpgradeTest, AVersionTwentyFileKeepsEveryMomentKeyedByItsOwnerAndWritesNoSequence) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeMomentsKeyed(main);
  // Rows as the earlier triggers left them: an owner twice (the newer row stands), a result without a
  // moment, an adjustment with both.
  main.executeScript(
      "INSERT INTO AdjustmentMoments (AM_AdjustmentHistoriesID, AM_CreatedUTC, AM_CalibratedUTC) VALUES "
      "(7, 1790000000, NULL), (7, 1790000000, 1790000600), (8, 1790001000, 1790001300); "
      "INSERT INTO ResultMoments (RM_ResultsID, RM_AnalyzedUTC) VALUES (11, 1790000900), (12, NULL), (11, 1790000950)");
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
            (QStringList{momentsKeyedStep(db.path(DatabaseKind::Main), QStringLiteral("AdjustmentMoments, ResultMoments")),
                         lisMessagesReceivedStep(db.path(DatabaseKind::Main)), demoKitCurvesStep(db.path(DatabaseKind::Main)), analyserRunsStep(db.path(DatabaseKind::Main)), judgedResultsIndexStep(db.path(DatabaseKind::Main))}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT AM_AdjustmentHistoriesID, AM_CreatedUTC, AM_CalibratedUTC FROM "
                                           "AdjustmentMoments ORDER BY 1"),
            (QList<QVariantList>{{7, qlonglong(1790000000), qlonglong(1790000600)},
                                 {8, qlonglong(1790001000), qlonglong(1790001300)}}));
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT RM_ResultsID, RM_AnalyzedUTC FROM ResultMoments ORDER BY 1"),
            (QList<QVariantList>{{11, qlonglong(1790000950)}, {12, QVariant::fromValue(nullptr)}}));
  // This build's triggers write them, and no sequence beside them.
  main.executeScript("INSERT INTO Results (Res_ID, Res_KitsID, Res_Status, Res_TimeAnalyzed) VALUES (9013, 5, 1, vl_now()); "
                     "INSERT INTO AdjustmentHistories (AdjHist_ID, AdjHist_KitsID) VALUES (9009, 5)");
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM ResultMoments WHERE RM_ResultsID = 9013 AND "
                                             "RM_AnalyzedUTC IS NOT NULL").toInt(), 1);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM AdjustmentMoments WHERE AM_AdjustmentHistoriesID = 9009 "
                                             "AND AM_CreatedUTC IS NOT NULL").toInt(), 1);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM sqlite_sequence WHERE name LIKE '%Moments%'").toInt(), 0);
}

TEST_F(SchemaUpgradeTest, AVersionSixteenFileGetsAnEmptyRecordOfWhatFinishedSamplesSetOffThatTheEngineKeepsFromThen) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeSampleStepsDue(main);
  main.executeScript("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status) VALUES (1, 1, 20), (2, 1, 1), (3, 2, 1), (5, 1, 1); "
                     "INSERT INTO Kits (Kits_ID, Kits_TestsID) VALUES (99, 46); "
                     "INSERT INTO Results (Res_SamplesID, Res_KitsID) VALUES (1, 99), (2, 99), (3, 99)");
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
            (QStringList{QStringLiteral("upgraded the main database %1 to schema version 17: the record of what finished "
                                        "samples set off (SampleStepsDue, SampleStepsDue_Sample, SampleStepsDue_Finished, "
                                        "SampleStepsDue_Gone)")
                             .arg(db.path(DatabaseKind::Main)),
                         lisOffNotOwedStep(db.path(DatabaseKind::Main)), resultsSentUnansweredStep(db.path(DatabaseKind::Main)), stampMomentsStep(db.path(DatabaseKind::Main)), momentsKeyedStep(db.path(DatabaseKind::Main)), lisMessagesReceivedStep(db.path(DatabaseKind::Main)), demoKitCurvesStep(db.path(DatabaseKind::Main)), analyserRunsStep(db.path(DatabaseKind::Main)), judgedResultsIndexStep(db.path(DatabaseKind::Main))}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "SampleStepsDue"),
            (QStringList{"SSD_ID", "SSD_SamplesID", "SSD_LastRatioResult", "SSD_LastSample"}));
  // It starts empty: the sample an earlier build finished had its steps from it.
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM SampleStepsDue").toInt(), 0);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  // From then on a patient sample with a result of a test that can set something off is noted as it
  // finishes, with the newest keys of that moment; a control is not, nor a sample without such a result
  // (5); a sample finished again is noted anew, and a sample deleted leaves the record.
  main.executeScript("INSERT INTO RatioResults (RR_ID, RR_SampleID) VALUES (7, 1); "
                     "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID IN (2, 3, 5)");
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT SSD_SamplesID, SSD_LastRatioResult, SSD_LastSample FROM SampleStepsDue"),
            (QList<QVariantList>{{2, 7, 5}}));
  main.executeScript("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 2; INSERT INTO Samples (Sam_ID) VALUES (6); "
                     "UPDATE Samples SET Sam_Status = 1 WHERE Sam_ID = 2; UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 2");
  EXPECT_EQ(SchemaTestDatabase::rows(main, "SELECT SSD_SamplesID, SSD_LastRatioResult, SSD_LastSample FROM SampleStepsDue"),
            (QList<QVariantList>{{2, 7, 6}}));
  main.executeScript("DELETE FROM Samples WHERE Sam_ID = 2");
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM SampleStepsDue").toInt(), 0);
}

TEST_F(SchemaUpgradeTest, AVersionTwelveFileKeepsItsStoredPositionsWithoutTheirMessagesTime) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeStoredTubeModelTime(main);
  main.executeScript("INSERT INTO StoredTubeModel (STM_ID, STM_Message, STM_Model) VALUES (1, 'CD28', '{}')");
  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 12));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 13: when the message the stored "
                                         "tube positions follow came (StoredTubeModel.STM_MessageTime)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "StoredTubeModel"),
            (QStringList{"STM_ID", "STM_Message", "STM_Model", "STM_MessageTime"}));
  // The positions stay; their message's time is not known, so nothing is judged from it.
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT STM_Message FROM StoredTubeModel").toString(), QStringLiteral("CD28"));
  EXPECT_TRUE(SchemaTestDatabase::scalar(main, "SELECT STM_MessageTime FROM StoredTubeModel").isNull());
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, AVersionThirteenFileGetsAnEmptyRecordOfTheLisConfigurationsALabChose) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeLisChoices(main);
  main.executeScript("UPDATE VarenluxConfiguration SET IC_LISMode = 1");
  const QStringList done = SchemaUpgrade::run(DatabaseKind::Main, main);
  ASSERT_EQ(done.size(), SchemaUpgrade::stepsAfter(DatabaseKind::Main, 13));  // and the steps after it
  EXPECT_EQ(done.first(), QStringLiteral("upgraded the main database %1 to schema version 14: the record of the LIS "
                                         "configurations a lab chose (LISChoices)")
                              .arg(db.path(DatabaseKind::Main)));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::tableColumns(main, "LISChoices"),
            (QStringList{"LISChoice_ID", "LISChoice_Mode", "LISChoice_MadeUTC"}));
  // It starts empty, and the configuration row stays as it was.
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM LISChoices").toInt(), 0);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT IC_LISMode FROM VarenluxConfiguration").toInt(), 1);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

TEST_F(SchemaUpgradeTest, OnlyAFileOfABuildThatJudgedAtEachStartGetsItsUnsentResultsOnTheRecordOfResultsToJudge) {
  // A build before schema 3 judged each result once, as it finished: what it declined (here the finished
  // results never sent, a control and an adjustor among them) stays declined, and the start after the
  // upgrade reads nothing of it. From schema 3 on a build judged them all again at each start: the first
  // start of this build does so once. The lab's LIS is on (where it is off, nothing is owed to automatic
  // sending).
  const struct {
    void (*asMade)(Connection&);
    int version;
    QList<QVariantList> toJudge;
  } cases[] = {
      {&asMadeBeforeAutoPrints, 2, {}},
      {&asMadeBeforeRangeIndexes, 3, {{2, 2, 1}, {3, 3, 1}, {4, 1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    SchemaTestDatabase fresh;
    Connection& main = fresh.main();
    main.executeScript(
        "UPDATE VarenluxConfiguration SET IC_LISMode = 1;"
        "INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status) VALUES (1, 2, 20), (2, 1, 20);"
        "INSERT INTO Results (Res_ID, Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_LISSendCount, Res_LISSendTag, "
        "Res_ClearedFromLIS) VALUES (1, 1, 1, 2, 20, 1, 0, 0), (2, 1, 1, 2, 20, 0, 0, 0), (3, 1, 1, 3, 33, 0, 0, 0), "
        "(4, 2, 1, 1, 20, 0, 0, 0), (5, 2, 1, 1, 1, 0, 0, 0)");
    c.asMade(main);
    ASSERT_EQ(SchemaUpgrade::versionOf(main), c.version);
    SchemaUpgrade::run(DatabaseKind::Main, main);
    ASSERT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
    EXPECT_EQ(bound(main, kUnsentResults), c.toJudge);
    // The record is kept from then on: a result finishing after the upgrade is on it in either case.
    main.executeScript("UPDATE Results SET Res_Status = 20 WHERE Res_ID = 5");
    EXPECT_EQ(bound(main, kUnsentResults).value(c.toJudge.size()), (QVariantList{5, 1, 2}));
  }
}

// The comment that opens a main database step's function names the step by the number the list of
// steps gives it: a reader looking for step N finds it under that number.
TEST(SchemaUpgradeSource, EachStepsCommentNamesItByItsNumber) {
  QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../schemaupgrade.cpp"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  const QString source = QString::fromUtf8(file.readAll());
  static const QRegularExpression listed(QStringLiteral("\\{DatabaseKind::Main, (\\d+), \"[^\"]*\", &(\\w+)\\}"));
  int named = 0;
  for (auto steps = listed.globalMatch(source); steps.hasNext();) {
    const QRegularExpressionMatch step = steps.next();
    SCOPED_TRACE(step.captured(2).toStdString());
    const qsizetype definition = source.indexOf(QStringLiteral("\nQStringList %1(").arg(step.captured(2)));
    ASSERT_GE(definition, 0);
    // The comment lines right above the definition, the first of them its opening.
    const QStringList above = source.left(definition).split(QLatin1Char('\n'));
    QStringList comment;
    for (qsizetype i = above.size() - 1; i >= 0 && above[i].startsWith(QLatin1String("//")); --i) comment.prepend(above[i]);
    static const QRegularExpression opening(QStringLiteral("^// Step (\\d+):"));
    const QRegularExpressionMatch number = opening.match(comment.value(0));
    if (!number.hasMatch()) continue;
    ++named;
    EXPECT_EQ(number.captured(1), step.captured(1)) << comment.value(0).toStdString();
  }
  EXPECT_GT(named, 10);
}

// A version-21 file gets the record of the LIS's messages kept, empty (the build before kept none); a
// message is taken off by its key, and the next one is found by its key.
TEST_F(SchemaUpgradeTest, AVersionTwentyOneFileGetsAnEmptyRecordOfTheLisMessagesKept) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeLisMessagesReceived(main);
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
            (QStringList{lisMessagesReceivedStep(db.path(DatabaseKind::Main)), demoKitCurvesStep(db.path(DatabaseKind::Main)), analyserRunsStep(db.path(DatabaseKind::Main)), judgedResultsIndexStep(db.path(DatabaseKind::Main))}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM LisMessagesReceived").toInt(), 0);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  const QString takenOff = schema::testing::queryPlanSteps(main, "DELETE FROM LisMessagesReceived WHERE LMR_ID = ?").join("; ");
  EXPECT_TRUE(takenOff.contains(QStringLiteral("USING INTEGER PRIMARY KEY"))) << takenOff.toStdString();
  const QString oldest =
      schema::testing::queryPlanSteps(main, "SELECT MIN(LMR_ID) FROM LisMessagesReceived WHERE LMR_ID > ?")
          .join("; ");
  EXPECT_TRUE(oldest.contains(QStringLiteral("USING INTEGER PRIMARY KEY"))) << oldest.toStdString();
}

// A version-23 file gets the record of the analyser's runs, empty (the build before kept none). The cups
// of a run are found by the run and the cup number, a sample's by the sample, through their indexes; a
// sample deleted takes its rows with it.
TEST_F(SchemaUpgradeTest, AVersionTwentyThreeFileGetsAnEmptyRecordOfTheAnalyserRunsAndTheirCups) {
  Connection& main = db.main();
  const QStringList objects = schemaObjectNames(main);
  asMadeBeforeAnalyserRuns(main);
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
            (QStringList{analyserRunsStep(db.path(DatabaseKind::Main)), judgedResultsIndexStep(db.path(DatabaseKind::Main))}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  EXPECT_EQ(schemaObjectNames(main), objects);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM AnalyserRuns").toInt(), 0);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM RunCups").toInt(), 0);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  for (const char* query : {"SELECT RC_SamplesID FROM RunCups WHERE RC_AnalyserRunsID = ? AND RC_CupNum = ? ORDER BY RC_ID DESC",
                            "SELECT MAX(RC_SeqNum) FROM RunCups WHERE RC_AnalyserRunsID = ?",
                            "DELETE FROM RunCups WHERE RC_SamplesID = ?"}) {
    const QString plan = schema::testing::queryPlanSteps(main, QString::fromLatin1(query)).join("; ");
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX RunCups_")) || plan.contains(QStringLiteral("USING COVERING INDEX RunCups_")))
        << query << ": " << plan.toStdString();
  }
  main.executeScript("INSERT INTO Samples (Sam_ID, Sam_CupNum) VALUES (901, 12); INSERT INTO AnalyserRuns (AR_ID) VALUES (1); "
                     "INSERT INTO RunCups (RC_AnalyserRunsID, RC_SamplesID, RC_CupNum) VALUES (1, 901, 12), (1, 902, 13); "
                     "DELETE FROM Samples WHERE Sam_ID = 901");
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT GROUP_CONCAT(RC_SamplesID) FROM RunCups").toString(), QStringLiteral("902"));
}

// A demo main database an earlier build made holds its kits' curve parameters in the order the dose
// calculation read them then: the step turns those rows (and gives the FT4 and CORT kits their curves and
// the FT4 adjustors their gold counts), so the demo kits read as the new catalogue's. A kit the lab entered,
// and a demo row a lab changed by hand, are left as they are.
TEST_F(SchemaUpgradeTest, AVersionTwentyTwoFilesDemoKitsAreTurnedToTheOrderOfTheirLabelsAndNothingElseIs) {
  Connection& main = db.main();
  const auto kitRows = [&] {
    return SchemaTestDatabase::rows(main, "SELECT Kits_ID, Kits_P1, Kits_P2, Kits_P3, Kits_P4 FROM Kits ORDER BY Kits_ID");
  };
  const auto adjustorRows = [&] {
    return SchemaTestDatabase::rows(main, "SELECT Adj_ID, Adj_DefaultCPS, Adj_GoldCount FROM Adjustors ORDER BY Adj_ID");
  };
  main.executeScript("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_P1, Kits_P2, Kits_P3, Kits_P4, "
                     "Kits_Active) VALUES (7, 1, 2499, 1200, 1.12, 18.5, 2400000, 0)");
  const QList<QVariantList> turnedKits = kitRows();
  const QList<QVariantList> turnedAdjustors = adjustorRows();
  // The earlier build's demo rows; kit 4 was changed by hand since.
  main.executeScript("UPDATE Kits SET Kits_P2 = 1.12, Kits_P4 = 2400000 WHERE Kits_ID = 1; "
                     "UPDATE Kits SET Kits_P2 = 1.05, Kits_P3 = 12, Kits_P4 = 25000 WHERE Kits_ID = 2; "
                     "UPDATE Kits SET Kits_P2 = 1.08, Kits_P4 = 2600000 WHERE Kits_ID = 3; "
                     "UPDATE Kits SET Kits_P2 = 1.10, Kits_P4 = 2200001 WHERE Kits_ID = 4; "
                     "UPDATE Kits SET Kits_P1 = 1500000, Kits_P2 = 0.95, Kits_P4 = 20000 WHERE Kits_ID = 5; "
                     "UPDATE Kits SET Kits_P2 = 1.10, Kits_P4 = 2350000 WHERE Kits_ID = 6; "
                     "UPDATE Adjustors SET Adj_GoldCount = 1140000 WHERE Adj_ID = 3; "
                     "UPDATE Adjustors SET Adj_DefaultCPS = 98000, Adj_GoldCount = 97500 WHERE Adj_ID = 4; "
                     "PRAGMA user_version = 22");
  const QString path = db.path(DatabaseKind::Main);
  EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
            (QStringList{demoKitCurvesStep(path, "kit 1, kit 2, adjustor 3, adjustor 4, kit 3, kit 5, kit 6"),
                         analyserRunsStep(path, false), judgedResultsIndexStep(path)}));
  EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
  QList<QVariantList> expectedKits = turnedKits;
  expectedKits[3] = {4, 800.0, 1.10, 15.0, 2200001.0};  // changed by hand: not the earlier catalogue's row
  EXPECT_EQ(kitRows(), expectedKits);
  EXPECT_EQ(adjustorRows(), turnedAdjustors);
  EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
}

// A version 23 file holds the index of results by adjustment and analysis time over every result (made
// by this schema), or none at all (upgraded from before the moments): either way the step makes the index
// of the results judged with an adjustment, and a look-up of an adjustment's results analysed in a range
// reads it. A file that has it already is left alone.
TEST_F(SchemaUpgradeTest, AVersionTwentyThreeFileGetsTheIndexOfTheResultsJudgedWithAnAdjustment) {
  Connection& main = db.main();
  const QString path = db.path(DatabaseKind::Main);
  const QString lookUp = QStringLiteral(
      "SELECT 1 FROM Results WHERE Res_AdjustmentHistoriesID = ?1 AND Res_AdjustmentHistoriesID > 0 AND "
      "Res_TimeAnalyzed > 0 AND Res_TimeAnalyzed < ?2");
  const QStringList objects = schemaObjectNames(main);
  main.executeScript("INSERT INTO Results (Res_ID, Res_AdjustmentHistoriesID, Res_TimeAnalyzed) VALUES (1, 0, 46000), "
                     "(2, 8, 46001), (3, 8, 0)");
  const struct {
    const char* before;  // what the file holds instead
  } cases[] = {{"DROP INDEX Results_AdjustmentAnalyzed; "
                "CREATE INDEX Results_AdjustmentAnalyzed ON Results (Res_AdjustmentHistoriesID, Res_TimeAnalyzed)"},
               {"DROP INDEX Results_AdjustmentAnalyzed"}};
  for (const auto& c : cases) {
    main.executeScript(QStringLiteral("%1; PRAGMA user_version = 23").arg(QString::fromLatin1(c.before)));
    main.clearSchemaCache();
    EXPECT_EQ(SchemaUpgrade::run(DatabaseKind::Main, main),
              (QStringList{analyserRunsStep(path, false), judgedResultsIndexStep(path, QStringLiteral("Results_AdjustmentAnalyzed"))}))
        << c.before;
    EXPECT_EQ(SchemaUpgrade::versionOf(main), SchemaUpgrade::currentVersion(DatabaseKind::Main));
    EXPECT_EQ(schemaObjectNames(main), objects) << c.before;
    const QString sql = SchemaTestDatabase::scalar(
        main, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = 'Results_AdjustmentAnalyzed'").toString();
    EXPECT_TRUE(sql.contains(QStringLiteral("WHERE Res_AdjustmentHistoriesID > 0"))) << sql.toStdString();
    const QString plan = schema::testing::queryPlanSteps(main, lookUp).join("; ");
    EXPECT_TRUE(plan.contains(QStringLiteral("INDEX Results_AdjustmentAnalyzed (Res_AdjustmentHistoriesID=? AND "
                                             "Res_TimeAnalyzed>? AND Res_TimeAnalyzed<?)")))
        << plan.toStdString();
    // Only the result judged with an adjustment is in it.
    EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT COUNT(*) FROM Results INDEXED BY Results_AdjustmentAnalyzed "
                                               "WHERE Res_AdjustmentHistoriesID > 0").toInt(), 2);
    EXPECT_TRUE(SchemaUpgrade::run(DatabaseKind::Main, main).isEmpty());
  }
}

