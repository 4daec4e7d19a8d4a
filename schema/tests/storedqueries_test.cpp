// The stored queries: each database carries the ones its readers call, with the parameters in the order
// the callers bind them and the columns they read by name; parameterless selections are views as well;
// and the queries select what their names promise.
#include "platform/db/statement.h"
#include "platform/db/storedquery.h"
#include "platform/core/error.h"
#include "platform/db/sqltranslator.h"
#include "schema/tests/schematestdatabase.h"

#include <gtest/gtest.h>

namespace {

using platform::db::Connection;
using platform::db::Statement;
using schema::DatabaseKind;
using schema::testing::SchemaTestDatabase;

// One stored query as its callers use it: the database that must hold it, its name, the parameter
// names in binding order, and the columns that must be present among its results.
struct QueryContract {
  DatabaseKind kind;
  const char* name;
  QStringList parameters;  // in the order callers bind them
  QStringList columns;     // read by name
};

// The full list of stored queries. The first test requires each database's StoredQueries table to
// hold exactly the names listed here for its kind, so a query added to or dropped from a schema
// needs its entry changed here too.
const QList<QueryContract>& contracts() {
  static const QList<QueryContract> all = {
      {DatabaseKind::Main, "qryAllFirstSlopes", {}, {"FirstOfAdjHist_Slope"}},
      {DatabaseKind::Main, "qryKitLotNumbers", {"TestID"}, {"AdjHist_KitsID", "Kits_LotNum", "FirstOfAdjHist_CalibrationStatus"}},
      {DatabaseKind::Main, "qryPendingSamples", {}, {}},
      {DatabaseKind::Main, "qryResultsInProgress", {}, {}},
      {DatabaseKind::Main, "qryPendingLIS", {}, {}},
      {DatabaseKind::Main, "qryRunningSamplesWithoutResults", {}, {"Sam_ID", "Sam_Status"}},
      {DatabaseKind::Main, "qryDeletePendingSamples", {}, {}},
      {DatabaseKind::Main, "qryDeleteNotCompleteResults", {}, {}},
      {DatabaseKind::Main, "qryDeletePendingLIS", {}, {}},
      {DatabaseKind::Main, "qryDeleteOrphanRecsPS", {}, {}},
      {DatabaseKind::Main, "qryDeleteOrphanRecsVS", {}, {}},
      {DatabaseKind::Main, "qryDeleteOrphanRecsCLS", {}, {}},
      {DatabaseKind::Main, "qryDeleteOrphanRecsAS", {}, {}},
      {DatabaseKind::Main, "qryAdjRepRpt", {"RecordID"}, {"AdjHist_ID", "Tests_Name", "Kits_LotNum", "Tests_NumOfCalibrators", "Adj_Level", "Res_CorrectedCPS"}},
      {DatabaseKind::Main, "qryPatLongRpt", {"RecordID"},
       {"PS_Identifier", "Sam_AccessionNum", "PatientName", "PS_Sex", "PS_DOB", "PS_Physician", "PS_Comments",
        "PS_TimeCreated", "PS_DateCreated", "Sam_CupNum", "Tests_Name", "Tests_DefUnits", "Tests_RptUnits",
        "Kits_LotNum", "Res_ID", "Res_CalcAnswer", "Res_CorrectedCPS", "Res_TotalDilution", "PS_SamplesID",
        "Tests_SigDigits"}},
      {DatabaseKind::Main, "qryControlRpt", {"RecordID"}, {"Ctl_Name", "CLS_LevelNum", "Tests_Name", "Res_CalcAnswer", "CLR_ZScore"}},
      {DatabaseKind::Main, "qryVerifRpt", {"RecordID"}, {"VS_LotNum", "VS_Level", "Tests_Name", "Res_CalcAnswer"}},
      {DatabaseKind::Main, "qryVerdictors", {"RecordID"},
       {"QCRun_ID", "Tests_Name", "Ctl_Name", "CLS_LevelNum", "QCEval_SingleRule", "QCEval_1_3S", "QCEval_12X_Across",
        "QCEval_Status"}},
      {DatabaseKind::Main, "qryPatShortRpt", {"RecordID1", "RecordID2", "RecordID3", "RecordID4"},
       {"PS_SamplesID", "Res_ID", "Res_TotalDilution", "Tests_SigDigits", "Sam_CupNum", "Tests_Name", "Tests_DefUnits",
        "PatientName"}},
      {DatabaseKind::Main, "qryPatientId", {}, {"MinOfPS_SamplesID"}},
      {DatabaseKind::Main, "qrytestcount", {"RecordID1", "RecordID2", "RecordID3", "RecordID4"}, {"CountOfPS_SamplesID"}},
      {DatabaseKind::Main, "qryRanges", {"TestID"}, {"TR_Low", "TR_High", "TR_Desc", "TR_RangeNum"}},
      {DatabaseKind::Main, "qryTestName", {"ResultID"}, {"tests_id"}},
      {DatabaseKind::Main, "qryQCRunMessages", {"RunID"},
       {"Ctl_Name", "CLS_LevelNum", "QCEval_SingleRule", "QCEval_1_3S", "QCEval_2_2S_Within", "QCEval_2_2S_Across",
        "QCEval_R_4S_Across", "QCEval_3_1S_Within", "QCEval_3_1S_Across", "QCEval_2OF3_2S_Within",
        "QCEval_2OF3_2S_Across", "QCEval_4_1S_Within", "QCEval_4_1S_Across", "QCEval_7T_Within", "QCEval_6X_Within",
        "QCEval_6X_Across", "QCEval_8X_Within", "QCEval_8X_Across", "QCEval_9X_Within", "QCEval_9X_Across",
        "QCEval_10X_Within", "QCEval_10X_Across", "QCEval_12X_Within", "QCEval_12X_Across"}},
      {DatabaseKind::Main, "qryTestPrevSlope", {"sTestName", "nKitLot", "nAdjID"}, {"PreviousAdjustment"}},
      {DatabaseKind::Main, "qryPatShort", {"SampleID"},
       {"PS_SamplesID", "Res_ID", "Res_TotalDilution", "Tests_SigDigits", "Sam_CupNum", "Tests_Name", "Tests_DefUnits",
        "PatientName"}},
      {DatabaseKind::Main, "qryRatioResults", {"SampleID"}, {"RR_Test1ResID", "RR_Test2ResID", "RDC_Name", "RR_Status"}},
      {DatabaseKind::Main, "qryconfigdata", {},
       {"IC_ReportFormat", "IC_DecimalFormat", "IC_ZEPModeOn", "IC_DateFormat", "IC_TimeFormat", "IC_PrintQualOnly",
        "IC_CompName"}},
      {DatabaseKind::Errors, "qryLogError", {"UserID", "Source", "Number", "AdditionalString", "SeverityLevel", "DateAndTime"}, {}},
      {DatabaseKind::Errors, "qryAllDetailed", {"StartNumber", "EndNumber", "StartDate", "EndDate"},
       {"Number", "DateAndTime", "SeverityLevel", "AdditionalString"}},
      {DatabaseKind::Errors, "qryAllNormal", {"StartNumber", "EndNumber", "StartDate", "EndDate"},
       {"Number", "DateAndTime", "SeverityLevel", "AdditionalString"}},
      {DatabaseKind::Errors, "qryWarningsOnly", {"StartNumber", "EndNumber", "StartDate", "EndDate"},
       {"Number", "DateAndTime", "SeverityLevel", "AdditionalString"}},
      {DatabaseKind::Errors, "qryErrorsOnly", {"StartNumber", "EndNumber", "StartDate", "EndDate"},
       {"Number", "DateAndTime", "SeverityLevel", "AdditionalString"}},
      {DatabaseKind::Errors, "qrySevereOnly", {"StartNumber", "EndNumber", "StartDate", "EndDate"},
       {"Number", "DateAndTime", "SeverityLevel", "AdditionalString"}},
      {DatabaseKind::Errors, "qryMaxErrNum", {}, {}},
      {DatabaseKind::Errors, "qrySessionStart", {}, {}},
      {DatabaseKind::Languages, "qryGetError", {"ID"}, {"ID", "Severity", "English", "German"}},
  };
  return all;
}

// Runs a stored query as the database layer does: its text from StoredQueries through the dialect
// translator, the values bound by position.
QList<QVariantList> runStored(Connection& connection, const QString& name, const QVariantList& parameters = {}) {
  // Rows come back as lists of values by column position. A query that returns no rows, as
  // qryLogError does, gives an empty list.
  return SchemaTestDatabase::rows(
      connection, platform::db::SqlTranslator::translate(platform::db::StoredQuery::sqlText(connection, name)), parameters);
}

// last_insert_rowid belongs to the connection and keeps its old value when a statement inserts
// nothing. So the helpers below return a new key only after an INSERT that added a row.
int lastInsertId(Connection& connection) {
  return SchemaTestDatabase::scalar(connection, QStringLiteral("SELECT last_insert_rowid()")).toInt();
}

int insert(Connection& connection, const QString& sql, const QVariantList& parameters = {}) {
  SchemaTestDatabase::rows(connection, sql, parameters);
  return lastInsertId(connection);
}

// Table and condition are pasted into the text, not bound. A condition holding a string literal
// must therefore double its quotes, as the event log test does. The default condition "1" counts
// every row.
int count(Connection& connection, const QString& table, const QString& where = QStringLiteral("1")) {
  return SchemaTestDatabase::scalar(connection, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
}

// Every sample gets cup 7. The status decides which of the pending and running queries see it, and
// the type is passed through as given.
int addSample(Connection& connection, int status, int type = 1) {
  return insert(connection, QStringLiteral("INSERT INTO Samples (Sam_Status, Sam_Type, Sam_CupNum) VALUES (?, ?, 7)"),
                {status, type});
}

// The dose defaults to -999 and the replicate to 1 unless a test passes others. The total dilution
// is always 1.
int addResult(Connection& connection, int sampleId, int kitId, int status, double dose = -999, int replicate = 1) {
  return insert(connection,
                QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_CalcAnswer, "
                               "Res_ReplicateNum, Res_TotalDilution) VALUES (?, ?, ?, ?, ?, 1)"),
                {sampleId, kitId, status, dose, replicate});
}

// The patient row shares the new sample's key and always carries identifier P-1. The sample's key
// is what comes back.
int addPatientSample(Connection& connection, const QString& lastName, const QString& firstName) {
  const int sampleId = addSample(connection, 20);
  insert(connection, QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName, PS_Identifier) "
                                    "VALUES (?, ?, ?, 'P-1')"),
         {sampleId, lastName, firstName});
  return sampleId;
}

// Finds the column's position among the names of the untranslated stored text, then runs the
// translated text. The positions agree only because another test requires the translator to leave
// every stored text unchanged. No rows and an unknown column both give an invalid QVariant.
QVariant column(Connection& connection, const QString& name, const QVariantList& parameters, const QString& columnName) {
  const QString sql = SchemaTestDatabase::storedQuerySql(connection, name);
  const int index = SchemaTestDatabase::columnNames(connection, sql).indexOf(columnName);
  const QList<QVariantList> rows = runStored(connection, name, parameters);
  return rows.isEmpty() || index < 0 ? QVariant() : rows.first().value(index);
}

// Each kind's expected names come from contracts(). Both lists are sorted in the same
// case-insensitive order, so only the names themselves, compared exactly, decide the result.
TEST(StoredQueries, EachDatabaseHoldsExactlyTheQueriesItsReadersCall) {
  SchemaTestDatabase db;
  for (DatabaseKind kind : {DatabaseKind::Main, DatabaseKind::Errors, DatabaseKind::Languages}) {
    QStringList expected;
    for (const QueryContract& contract : contracts())
      if (contract.kind == kind) expected << QString::fromLatin1(contract.name);
    QStringList stored;
    for (const QVariantList& row :
         SchemaTestDatabase::rows(db.open(kind), QStringLiteral("SELECT Name FROM StoredQueries ORDER BY Name")))
      stored << row.first().toString();
    expected.sort(Qt::CaseInsensitive);
    stored.sort(Qt::CaseInsensitive);
    // The failure message names the database kind whose list differs.
    EXPECT_EQ(stored, expected) << qPrintable(schema::DatabaseCreator::describe(kind));
  }
  // Main has 28 entries in contracts(). Because the count is fixed here, a query added to both the
  // schema and the list also needs this number changed.
  EXPECT_EQ(count(db.main(), QStringLiteral("StoredQueries")), 28);
}

// Prepares each stored text without running it, to read its result column names. Parameters must
// match in number, names and order, because callers bind by position. Columns only have to be
// present, in any letter case and among any others.
TEST(StoredQueries, TakeTheirParametersInCallerOrderAndDeliverTheColumnsReadByName) {
  SchemaTestDatabase db;
  for (const QueryContract& contract : contracts()) {
    Connection& connection = db.open(contract.kind);
    const QString name = QString::fromLatin1(contract.name);
    const QString sql = platform::db::StoredQuery::sqlText(connection, name);
    // Our texts are written in the engine's dialect: the translator must find nothing to change.
    EXPECT_EQ(platform::db::SqlTranslator::translate(sql), sql) << contract.name;
    EXPECT_EQ(platform::db::StoredQuery::parameterNames(connection, name), contract.parameters) << contract.name;
    Statement statement(connection.handle(), sql);
    QStringList columns;
    for (int i = 0; i < statement.columnCount(); ++i) columns << statement.columnName(i);
    for (const QString& wanted : contract.columns)
      EXPECT_TRUE(columns.contains(wanted, Qt::CaseInsensitive)) << contract.name << " lacks " << qPrintable(wanted);
  }
}

// Binds a text value to the parameters named sTestName, UserID, Source and AdditionalString, and
// the integer 1 to every other. This must be enough for each query to execute against the demo
// data.
TEST(StoredQueries, EveryQueryRunsWithItsParametersAgainstTheDemoCatalogue) {
  SchemaTestDatabase db;
  for (const QueryContract& contract : contracts()) {
    Connection& connection = db.open(contract.kind);
    QVariantList values;
    for (const QString& parameter : contract.parameters)
      values << (parameter == QLatin1String("sTestName") || parameter == QLatin1String("UserID") ||
                         parameter == QLatin1String("Source") || parameter == QLatin1String("AdditionalString")
                     ? QVariant(QStringLiteral("TSH"))
                     : QVariant(1));
    // Each query runs inside a transaction that is rolled back, so one contract's deletions or
    // logged event leave the same demo data for the next. An error is reported against the query's
    // name, and the loop goes on.
    connection.BeginTrans();
    try {
      runStored(connection, QString::fromLatin1(contract.name), values);
    } catch (const platform::Error& error) {
      ADD_FAILURE() << contract.name << ": " << error.description().toStdString();
    }
    connection.RollbackTrans();
  }
}

TEST(StoredQueries, ParameterlessSelectionsAreViewsToo) {
  SchemaTestDatabase db;
  for (const QueryContract& contract : contracts()) {
    Connection& connection = db.open(contract.kind);
    const QString name = QString::fromLatin1(contract.name);
    const QString sql = SchemaTestDatabase::storedQuerySql(connection, name);
    // Only a text whose first characters are SELECT, in any letter case, counts as a selection. A
    // leading comment or WITH would make it count as none.
    const bool selection = sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    const bool isView =
        SchemaTestDatabase::scalar(connection, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view' AND name = ?"),
                                   {name})
            .toInt() == 1;
    // A view must exist exactly when the query is such a selection and takes no parameters.
    // Reading that view must give the same rows, in the same order, as running the stored text.
    EXPECT_EQ(isView, selection && contract.parameters.isEmpty()) << contract.name;
    if (isView) {
      EXPECT_EQ(SchemaTestDatabase::rows(connection, QStringLiteral("SELECT * FROM %1").arg(name)),
                runStored(connection, name))
          << contract.name;
    }
  }
}

TEST(StoredQueries, PendingWorkIsFoundAndClearedWithItsLeftovers) {
  SchemaTestDatabase db;
  Connection& main = db.main();
  // Builds one sample per stage. A pending patient sample has status 0; a running control sample
  // has status 5 and an unfinished result with status 10; a running adjustor sample has status 7
  // and no results; a verifier sample has status 25 and a finished result with status 20. One LIS
  // row points at result 0 and one at the finished result.
  const int pending = addSample(main, 0);
  insert(main, QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID) VALUES (?)"), {pending});
  const int runningWithResult = addSample(main, 5, 2);
  insert(main, QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID) VALUES (?)"), {runningWithResult});
  const int unfinished = addResult(main, runningWithResult, 1, 10);
  const int runningWithout = addSample(main, 7, 3);
  insert(main, QStringLiteral("INSERT INTO AdjustorSamples (AS_SamplesID) VALUES (?)"), {runningWithout});
  const int finishedSample = addSample(main, 25, 4);
  insert(main, QStringLiteral("INSERT INTO VerifierSamples (VS_SamplesID) VALUES (?)"), {finishedSample});
  const int finished = addResult(main, finishedSample, 1, 20, 3.2);
  insert(main, QStringLiteral("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_ResultsID) VALUES ('A1', 0)"));
  insert(main, QStringLiteral("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_ResultsID) VALUES ('A2', ?)"), {finished});

  // Each query sees only its own stage: the status 0 sample, the status 10 result, LIS row A1
  // whose result key is 0, and the adjustor sample with no result.
  EXPECT_EQ(runStored(main, "qryPendingSamples").size(), 1);
  EXPECT_EQ(runStored(main, "qryResultsInProgress").size(), 1);
  EXPECT_EQ(runStored(main, "qryPendingLIS").size(), 1);
  EXPECT_TRUE(runStored(main, "qryRunningSamplesWithoutResults").size() == 1);

  // The deletions run in an order the test depends on. Unfinished results go before the
  // running-sample view is used, and samples go before the orphan queries look for detail rows
  // left without a sample.
  runStored(main, "qryDeletePendingSamples");
  runStored(main, "qryDeleteNotCompleteResults");
  EXPECT_EQ(count(main, "Results", QStringLiteral("Res_ID = %1").arg(unfinished)), 0);
  // Now the control sample has no result either: both running samples are listed for deletion.
  EXPECT_EQ(runStored(main, "qryRunningSamplesWithoutResults").size(), 2);
  // Uses the parameterless selection as a view inside a DELETE. This works only because such
  // selections are also stored as views.
  main.executeScript(QStringLiteral("DELETE FROM Samples WHERE Sam_ID IN (SELECT Sam_ID FROM qryRunningSamplesWithoutResults)"));
  for (const char* orphans : {"qryDeleteOrphanRecsPS", "qryDeleteOrphanRecsVS", "qryDeleteOrphanRecsCLS", "qryDeleteOrphanRecsAS"})
    runStored(main, orphans);
  runStored(main, "qryDeletePendingLIS");

  // Only the verifier sample and its finished result survive. The patient, control and adjustor
  // detail rows are gone with their samples, and only LIS row A2, tied to the finished result,
  // remains.
  EXPECT_EQ(count(main, "Samples"), 1);
  EXPECT_EQ(count(main, "PatientSamples") + count(main, "ControlLevelSamples") + count(main, "AdjustorSamples"), 0);
  EXPECT_EQ(count(main, "VerifierSamples"), 1);  // its sample is still there
  EXPECT_EQ(count(main, "Results"), 1);
  EXPECT_EQ(SchemaTestDatabase::scalar(main, "SELECT LISTst_AccessionNum FROM LISTests").toString(), QStringLiteral("A2"));
  EXPECT_TRUE(runStored(main, "qryPendingSamples").isEmpty());
  EXPECT_TRUE(runStored(main, "qryResultsInProgress").isEmpty());
  EXPECT_TRUE(runStored(main, "qryPendingLIS").isEmpty());
}

TEST(StoredQueries, KitAndSlopeQueriesFollowTheAdjustmentHistory) {
  SchemaTestDatabase db;
  Connection& main = db.main();
  // One row per kit of the test: the retired kit 2302 too, and a kit that has no adjustment row yet.
  insert(main, QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_Active) VALUES (7, 1, 2501, -1)"));
  const QList<QVariantList> lots = runStored(main, "qryKitLotNumbers", {1});
  // Here the rows come in lot number order. The third column is the calibration status: 0 for kit
  // 7, which has no adjustment row, and 10 for the two adjusted kits.
  EXPECT_EQ(lots, (QList<QVariantList>{{6, 2302, 10}, {1, 2401, 10}, {7, 2501, 0}}));
  // A new adjustment set up on the kit is its current state.
  const int newAdjustment =
      insert(main, QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus, "
                                  "AdjHist_Slope) VALUES (1, 10, 1.10)"));
  insert(main, QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus) VALUES (1, 13)"));
  // value(1) is kit 1's row, lot 2401. It now reports 13, the status of the adjustment inserted
  // last, although the column is named FirstOf.
  EXPECT_EQ(runStored(main, "qryKitLotNumbers", {1}).value(1).value(2), QVariant(13));

  // First accepted slope of each kit: six kits (not kit 7, never adjusted, nor any kit's placeholder
  // slope 1.0), kit 1 keeps its first accepted slope 1.04.
  const QList<QVariantList> firstSlopes = runStored(main, "qryAllFirstSlopes");
  // Kit 1 still reports 1.04 after the new 1.10 adjustment, because only its first accepted slope
  // counts.
  EXPECT_EQ(firstSlopes.size(), 6);
  EXPECT_TRUE(firstSlopes.contains(QVariantList{1, 1.04}));
  // An Access-style query over the view goes through the translator. scalar keeps the first
  // column, which is the average of the six first slopes.
  const QVariant average =
      SchemaTestDatabase::scalar(main, platform::db::SqlTranslator::translate(
                                           "SELECT DISTINCTROW AVG([qryAllFirstSlopes].[FirstOfAdjHist_Slope])AS [Avg of "
                                           "FirstOfAdjHist_Slope], Count(*) AS [Count of qryAllFirstSlopes] FROM qryAllFirstSlopes"));
  EXPECT_NEAR(average.toDouble(), (0.97 + 1.04 + 0.96 + 1.02 + 0.99 + 1.01) / 6, 1e-12);

  // The previous accepted slope of the same test and kit lot, before a given adjustment.
  const struct {
    QVariantList parameters;
    QVariant expected;
  } previous[] = {
      {{"tsh", 2401, newAdjustment}, 1.04},  // test names compare without case
      {{"TSH", 2401, newAdjustment + 5}, 1.10},
      {{"TSH", 2401, 8}, QVariant()},  // only the kit's placeholder came before its first adjustment
      {{"TSH", 2302, 100}, 0.97},
      {{"FT4", 2401, 100}, QVariant()},
  };
  for (const auto& c : previous) {
    const QList<QVariantList> rows = runStored(main, "qryTestPrevSlope", c.parameters);
    // The query always returns one row, holding NULL when no earlier slope exists. That NULL may
    // arrive as a null QVariant or as one holding nullptr, and both are accepted.
    ASSERT_EQ(rows.size(), 1);
    if (c.expected.isValid())
      EXPECT_EQ(rows[0][0].toDouble(), c.expected.toDouble());
    else
      EXPECT_TRUE(rows[0][0].isNull() || rows[0][0].typeId() == QMetaType::Nullptr);
  }
}

TEST(StoredQueries, PatientReportQueriesAgreeOnTheRowsOfASample) {
  SchemaTestDatabase db;
  Connection& main = db.main();
  // Before any patient sample exists, the minimum is NULL, accepted in either representation.
  EXPECT_TRUE(column(main, "qryPatientId", {}, "MinOfPS_SamplesID").isNull() ||
              column(main, "qryPatientId", {}, "MinOfPS_SamplesID").typeId() == QMetaType::Nullptr);
  const int doe = addPatientSample(main, "Doe", "Jane");
  addResult(main, doe, 4, 20, 0.4);    // FPSA
  addResult(main, doe, 1, 20, 2.5);    // TSH
  addResult(main, doe, 3, 41, -999);   // TPSA finished without a dose: still printed
  addResult(main, doe, 1, 10);         // unfinished: not printed
  const int roe = addPatientSample(main, "Roe", "");
  addResult(main, roe, 1, 20, 1.1);

  const QList<QVariantList> longRows = runStored(main, "qryPatLongRpt", {doe});
  ASSERT_EQ(longRows.size(), 3);
  const QString sql = SchemaTestDatabase::storedQuerySql(main, "qryPatLongRpt");
  const QStringList names = SchemaTestDatabase::columnNames(main, sql);
  // The long report lists Doe's three printed results with FPSA first and TSH last. It joins last
  // and first name with a comma.
  EXPECT_EQ(longRows[0][names.indexOf("Tests_Name")].toString(), QStringLiteral("FPSA"));
  EXPECT_EQ(longRows[2][names.indexOf("Tests_Name")].toString(), QStringLiteral("TSH"));
  EXPECT_EQ(longRows[0][names.indexOf("PatientName")].toString(), QStringLiteral("Doe, Jane"));
  EXPECT_EQ(longRows[0][names.indexOf("PS_TimeCreated")].toDouble(), SchemaTestDatabase::kFixedNow);
  // With an empty first name, the patient name is the last name alone, without a comma.
  EXPECT_EQ(column(main, "qryPatShort", {roe}, "PatientName").toString(), QStringLiteral("Roe"));

  // The four parameters are sample keys, and 0 matches none. Doe alone counts 3 printed results
  // and Doe with Roe counts 4; the order of the keys does not matter.
  EXPECT_EQ(column(main, "qrytestcount", {doe, 0, 0, 0}, "CountOfPS_SamplesID").toInt(), 3);
  EXPECT_EQ(column(main, "qrytestcount", {doe, roe, 0, 0}, "CountOfPS_SamplesID").toInt(), 4);
  EXPECT_EQ(runStored(main, "qryPatShortRpt", {roe, doe, 0, 0}).size(), 4);
  EXPECT_EQ(runStored(main, "qryPatShortRpt", {0, 0, 0, 0}).size(), 0);
  EXPECT_EQ(runStored(main, "qryPatShort", {doe}).size(), 3);

  QVariantList testIds;
  for (const QVariantList& row : runStored(main, "qryTestName", {doe})) testIds << row[0];
  EXPECT_EQ(testIds, (QVariantList{4, 3, 1}));  // FPSA, TPSA, TSH: the order of the long report
  // Doe's sample was inserted before Roe's, so its key is the smaller one and becomes the minimum.
  EXPECT_EQ(column(main, "qryPatientId", {}, "MinOfPS_SamplesID").toInt(), doe);

  // Second replicates of FPSA and TPSA are paired through ratio configuration 1, whose name the
  // query reports as FPSA/TPSA. Roe has no pair, so nothing comes back for it.
  const int fpsa = addResult(main, doe, 4, 20, 0.5, 2);
  const int tpsa = addResult(main, doe, 3, 20, 2.0, 2);
  insert(main, QStringLiteral("INSERT INTO RatioResults (RR_SampleID, RR_RatioDefConfigID, RR_Test1ResID, "
                              "RR_Test2ResID, RR_Status) VALUES (?, 1, ?, ?, 20)"),
         {doe, fpsa, tpsa});
  const QList<QVariantList> pairs = runStored(main, "qryRatioResults", {doe});
  ASSERT_EQ(pairs.size(), 1);
  const QStringList pairColumns = SchemaTestDatabase::columnNames(main, SchemaTestDatabase::storedQuerySql(main, "qryRatioResults"));
  EXPECT_EQ(pairs[0][pairColumns.indexOf("RDC_Name")].toString(), QStringLiteral("FPSA/TPSA"));
  EXPECT_EQ(pairs[0][pairColumns.indexOf("RR_Test1ResID")].toInt(), fpsa);
  EXPECT_TRUE(runStored(main, "qryRatioResults", {roe}).isEmpty());
}

TEST(StoredQueries, ControlAndQCReportQueriesJoinTheRunToItsControls) {
  SchemaTestDatabase db;
  Connection& main = db.main();
  // A run for test 1. Control levels are added 2 first and 1 second, so the level order asserted
  // below must come from the query, not from insertion.
  const int run = insert(main, QStringLiteral("INSERT INTO QCRunHistory (QCRun_TestsID, QCRun_Status) VALUES (1, 3)"));
  for (int level : {2, 1}) {
    const int sample = addSample(main, 20, 2);
    insert(main, QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) VALUES (?, 1, ?)"),
           {sample, level});
    const int result = addResult(main, sample, 1, 20, level == 1 ? 0.5 : 8.1);
    insert(main, QStringLiteral("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_LevelsID, CLR_RunID, CLR_ZScore, "
                                "CLR_UsedForQC) VALUES (?, ?, ?, 0.2, -1)"),
           {result, level, run});
    insert(main, QStringLiteral("INSERT INTO QCEvaluation (QCEval_RunID, QCEval_ResultsID, QCEval_SingleRule, QCEval_1_3S) "
                                "VALUES (?, ?, 1, ?)"),
           {run, result, level == 2 ? 3 : 1});
    const QList<QVariantList> control = runStored(main, "qryControlRpt", {sample});
    ASSERT_EQ(control.size(), 1);
  }
  // For a sample with no control row the helper gives an invalid QVariant, the same as it would
  // for an unknown column.
  EXPECT_EQ(column(main, "qryControlRpt", {9999}, "Ctl_Name"), QVariant());  // no such control sample

  const QList<QVariantList> messages = runStored(main, "qryQCRunMessages", {run});
  ASSERT_EQ(messages.size(), 2);
  const QStringList names = SchemaTestDatabase::columnNames(main, SchemaTestDatabase::storedQuerySql(main, "qryQCRunMessages"));
  EXPECT_EQ(messages[0][names.indexOf("Ctl_Name")].toString(), QStringLiteral("Thyroid Control"));
  // Level 1 comes first. The level 2 row carries the 3 stored in its QCEval_1_3S.
  EXPECT_EQ(messages[0][names.indexOf("CLS_LevelNum")].toInt(), 1);
  EXPECT_EQ(messages[1][names.indexOf("QCEval_1_3S")].toInt(), 3);
  EXPECT_TRUE(runStored(main, "qryQCRunMessages", {run + 1}).isEmpty());

  EXPECT_EQ(runStored(main, "qryVerdictors", {run}).size(), 2);
  // A run that holds no result yet still prints its heading.
  const int emptyRun = insert(main, QStringLiteral("INSERT INTO QCRunHistory (QCRun_TestsID, QCRun_Status) VALUES (2, 1)"));
  // The run without results still returns one row with its test's name. Here test 2 comes out as
  // FT4.
  EXPECT_EQ(column(main, "qryVerdictors", {emptyRun}, "Tests_Name").toString(), QStringLiteral("FT4"));
  // Likewise an adjustment without adjustor samples, and the reference ranges of a test in range order.
  EXPECT_EQ(column(main, "qryAdjRepRpt", {8}, "Tests_Name").toString(), QStringLiteral("TSH"));
  const QList<QVariantList> ranges = runStored(main, "qryRanges", {5});
  ASSERT_EQ(ranges.size(), 2);
  // This reads by position, so the check depends on the order of the query's columns and not only
  // on their names.
  EXPECT_EQ(ranges[0][1].toInt(), 1);
  EXPECT_EQ(column(main, "qryconfigdata", {}, "IC_ReportFormat").toInt(), 1);
}

TEST(StoredQueries, EventLogQueriesSelectBySeverityNumberAndDate) {
  SchemaTestDatabase db;
  Connection& errors = db.open(DatabaseKind::Errors);
  // An aggregate over the empty log still returns one row. Its NULL comes back as a QVariant
  // holding nullptr.
  EXPECT_EQ(column(errors, "qrySessionStart", {}, "SessionStart"), QVariant::fromValue(nullptr));
  EXPECT_EQ(column(errors, "qryMaxErrNum", {}, "MaxOfNumber"), QVariant::fromValue(nullptr));

  // Cast to int, this base is negative, so every event numbered from it sorts below the plain
  // event 6.
  const int base = static_cast<int>(0x80040200u);
  const struct {
    int number;
    int severity;
    double when;
  } events[] = {
      {base + 100, 1, 45950.25}, {base + 200, 2, 45950.50}, {base + 300, 3, 45951.50},
      {base + 400, 11, 45950.75}, {base + 500, 12, 45950.80}, {6, 0, 45949.10},
  };
  for (const auto& e : events) {
    // Logging returns no rows. The text holding a quote and a percent sign must be stored
    // verbatim, which the count below checks.
    const QList<QVariantList> none =
        runStored(errors, "qryLogError", {"User", "Test|Source", e.number, "it's 100% data", e.severity, e.when});
    EXPECT_TRUE(none.isEmpty());
  }
  EXPECT_EQ(count(errors, "ZEPErrors", "AdditionalString = 'it''s 100% data'"), 6);

  // The range from base to 10 covers all six numbers, since the based ones are negative. Days
  // 45000 to 46000 cover every time.
  const QVariantList everything = {base, 10, 45000.0, 46000.0};
  const struct {
    const char* query;
    QVariantList parameters;
    int expected;
  } cases[] = {
      {"qryAllDetailed", everything, 6},
      {"qryAllNormal", everything, 4},  // detail rows (11 to 13) left out
      {"qryWarningsOnly", everything, 1},  // and so for each severity
      {"qryErrorsOnly", everything, 1},
      {"qrySevereOnly", everything, 1},
      {"qryAllDetailed", {base + 150, base + 450, 45000.0, 46000.0}, 3},
      {"qryAllDetailed", {base, 10, 45950.0, 45950.999988}, 4},  // one day
  };
  // Traced: base+150 to base+450 keeps base+200, +300 and +400. The single day 45950.0 to
  // 45950.999988 keeps the events at .25, .50, .75 and .80, so 45951.50 and 45949.10 fall out.
  for (const auto& c : cases)
    EXPECT_EQ(runStored(errors, c.query, c.parameters).size(), c.expected) << c.query;
  // The largest number is the plain event 6, because the based numbers are negative. The session
  // start equals 45949.10, the earliest logged time here.
  EXPECT_EQ(column(errors, "qryMaxErrNum", {}, "MaxOfNumber").toInt(), 6);
  EXPECT_EQ(column(errors, "qrySessionStart", {}, "SessionStart").toDouble(), 45949.10);
}

// Message 30789 carries both language texts and severity 3. Message 1 does not exist, so the query
// returns no row.
TEST(StoredQueries, MessageTextsAreFoundByIdInEachLanguage) {
  SchemaTestDatabase db;
  Connection& languages = db.open(DatabaseKind::Languages);
  EXPECT_EQ(column(languages, "qryGetError", {30789}, "English").toString(), QStringLiteral("PRINTING ERROR"));
  EXPECT_EQ(column(languages, "qryGetError", {30789}, "German").toString(), QStringLiteral("DRUCKFEHLER"));
  EXPECT_EQ(column(languages, "qryGetError", {30789}, "Severity").toInt(), 3);
  EXPECT_TRUE(runStored(languages, "qryGetError", {1}).isEmpty());
}

}  // namespace
