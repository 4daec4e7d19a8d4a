// Column positions are part of the contract: several clients bind by position, so a column moved or
// added shifts what they read. These tests hold the tables and the data members' rows to the positions
// that the clients bind.
#include "database/datamembercatalogue.h"
#include "platform/core/error.h"
#include "platform/db/sqltranslator.h"
#include "schema/tests/schematestdatabase.h"

#include <gtest/gtest.h>

namespace {

using schema::DatabaseKind;
using schema::testing::SchemaTestDatabase;

// One expected placement: a column name and its zero-based index. Where the name is missing,
// `indexOf` yields -1, so a renamed or dropped column fails as "expected N, got -1".
struct Position {
  const char* column;
  int position;
};

// Looks up the member in the catalogue and runs its SQL text through the translator, so the
// columns checked are those of the statement the database actually prepares. A member number the
// catalogue lacks yields an empty string rather than an exception.
QString memberSql(int32_t member) {
  const auto definition = strongbox::DataMemberCatalogue::find(member);
  return definition ? platform::db::SqlTranslator::translate(QString::fromLatin1(definition->sqlText)) : QString();
}

TEST(SchemaLayout, HasTheTablesOfEachDatabase) {
  SchemaTestDatabase db;
  const QStringList main = {"AdjustmentAutoPrintsDue", "AdjustmentHistories", "AdjustmentMoments", "AutoPrintsBegun", "AdjustorSamples", "Adjustors", "AnalyserRuns", "ControlLevelResults",
                            "ControlLevelSamples", "Controls", "DilutionFactors", "Kits", "LISTests",
                            "LabelConfigurations", "Levels", "LISChoices", "LisMessagesReceived", "PatientSamples", "QCComments", "QCEvaluation", "QCRunHistory",
                            "RatioDefConfiguration", "RatioResults", "RatioTests", "RawData", "ResultAutoSendsDue", "ResultMoments", "Results", "ResultsSentUnanswered",
                            "RunCups", "SampleAutoPrints", "SampleAutoPrintsDue", "SampleLinksToCheck", "Samples", "SampleStepsDue",
                            "StoredStatusRecords", "StoredTubeModel", "TestRanges", "TestVolumes", "Tests", "TestsControls", "VarenluxConfiguration",
                            "VerifierSamples"};
  // `tableNames` already leaves out SQLite's internal tables and `StoredQueries`, so neither
  // belongs in the list above.
  QStringList found = SchemaTestDatabase::tableNames(db.main());
  // Both lists are sorted case-insensitively before comparing, so the literal list may stay in any
  // order. The comparison fails on a table that is missing as well as on one that is extra.
  found.sort(Qt::CaseInsensitive);
  QStringList expected = main;
  expected.sort(Qt::CaseInsensitive);
  EXPECT_EQ(found, expected);
  // The errors and languages databases must each hold exactly one table.
  EXPECT_EQ(SchemaTestDatabase::tableNames(db.open(DatabaseKind::Errors)), QStringList{"ZEPErrors"});
  EXPECT_EQ(SchemaTestDatabase::tableNames(db.open(DatabaseKind::Languages)), QStringList{"Errors"});
}

// Each table here must have a key that aliases the row number and is declared AUTOINCREMENT.
// Without AUTOINCREMENT, SQLite may give a new row the number of a deleted highest row. The tables
// after the inner comment are those whose key was appended as their last column.
TEST(SchemaLayout, EveryAutoNumberKeyIsNeverHandedOutAgain) {
  // A key the database assigns must never name a deleted row's successor: a keyset holding the old
  // key would take the new row for it.
  SchemaTestDatabase db;
  for (const char* table : {"Samples", "PatientSamples", "ControlLevelSamples", "AdjustorSamples", "VerifierSamples",
                            "Results", "ControlLevelResults", "Kits", "Adjustors", "AdjustmentHistories",
                            "QCRunHistory", "LISTests", "RatioResults", "QCComments", "SampleAutoPrints", "SampleAutoPrintsDue",
                            "AdjustmentAutoPrintsDue", "ResultAutoSendsDue", "StoredStatusRecords", "AutoPrintsBegun", "SampleStepsDue", "ResultsSentUnanswered",
                            // rows without a key of their own: theirs is appended last
                            "QCEvaluation", "VarenluxConfiguration", "TestRanges", "TestVolumes", "RawData"}) {
    // Tags any failure below with the table being checked.
    SCOPED_TRACE(table);
    const auto info = db.main().tableInfo(table);
    // An ASSERT leaves the whole test, so a missing table stops the checks of the tables after it.
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->rowidAlias.isEmpty());
    EXPECT_TRUE(info->autoIncrement);
  }
}

TEST(SchemaLayout, TablesKeepTheirFixedColumnPositions) {
  SchemaTestDatabase db;
  // Width 0 checks only the named positions. A nonzero width also pins the column count: for
  // Samples, width 11 means columns 0 to 10, so `Sam_LinkToSampleID` at 10 must stay last and
  // appending a column fails.
  const struct {
    const char* table;
    std::vector<Position> positions;
    int width;  // 0: the width is free
  } tables[] = {
      {"Samples",
       {{"Sam_ID", 0}, {"Sam_Status", 2}, {"Sam_ManualDilution", 3}, {"Sam_CupNum", 5}, {"Sam_AccessionNum", 7},
        {"Sam_TimeCreated", 9}, {"Sam_LinkToSampleID", 10}},
       11},
      {"PatientSamples",
       {{"PS_ID", 0}, {"PS_SamplesID", 1}, {"PS_LName", 2}, {"PS_FName", 3}, {"PS_Identifier", 4}, {"PS_Sex", 5},
        {"PS_DOB", 6}, {"PS_Physician", 7}, {"PS_Comments", 8}},
       11},
      {"ControlLevelSamples", {{"CLS_ID", 0}, {"CLS_SamplesID", 1}, {"CLS_ControlsID", 2}, {"CLS_LevelNum", 3}}, 5},
      {"AdjustorSamples",
       {{"AS_ID", 0}, {"AS_SamplesID", 1}, {"AS_AdjustorsID", 2}, {"AS_Mean", 3}, {"AS_CV", 6},
        {"AS_AdjustmentHistoriesID", 7}},
       9},
      {"VerifierSamples",
       {{"VS_ID", 0}, {"VS_SamplesID", 1}, {"VS_LotNum", 2}, {"VS_Level", 3}, {"VS_LowRange", 4},
        {"VS_HighRange", 5}},
       7},
      {"Results",
       {{"Res_ID", 0}, {"Res_Type", 3}, {"Res_Status", 4}, {"Res_CalcAnswer", 5}, {"Res_CorrectedCPS", 6},
        {"Res_TimeAnalyzed", 7}, {"Res_RatioFlag", 8}, {"Res_TempStatus", 9}, {"Res_AdjustmentHistoriesID", 14},
        {"Res_TotalDilution", 17}, {"Res_InControl", 20}},
       0},
      {"Tests",
       {{"Tests_ID", 0}, {"Tests_Name", 1}, {"Tests_DefUnits", 4}, {"Tests_AltUnits", 5}, {"Tests_Formula", 11},
        {"Tests_SigDigits", 14}, {"Tests_AssayMax", 15}, {"Tests_AssayMin", 20}, {"Tests_AcceptCriteria", 32},
        {"Tests_ReportingUnits", 46}, {"Tests_ReportingFactor", 47}},
       0},
      {"Kits", {{"Kits_ID", 0}}, 0},
      {"Adjustors", {{"Adj_ID", 0}, {"Adj_LotNum", 3}, {"Adj_Level", 4}}, 0},
      {"Controls", {{"Ctl_ID", 0}, {"Ctl_Name", 1}, {"Ctl_LotNum", 3}, {"Ctl_Active", 6}}, 0},
      {"Levels", {{"Lev_ID", 0}, {"Lev_LowLimit", 3}, {"Lev_HighLimit", 4}}, 0},
      {"LISTests",
       {{"LISTst_ID", 0}, {"LISTst_PatientID", 1}, {"LISTst_LastName", 2}, {"LISTst_FirstName", 3},
        {"LISTst_Sex", 4}, {"LISTst_DOB", 5}, {"LISTst_AccessionNum", 6}, {"LISTst_TestName", 7},
        {"LISTst_Priority", 8}, {"LISTst_OrderDate", 9}, {"LISTst_CollectTime", 10}, {"LISTst_Physician", 11},
        {"LISTst_UserOne", 12}, {"LISTst_UserTwo", 13}, {"LISTst_SampleType", 15}, {"LISTst_ResultsID", 16}},
       0},
      {"VarenluxConfiguration",
       {{"IC_ZEPModeOn", 8}, {"IC_DateFormat", 12}, {"IC_DecimalFormat", 13}, {"IC_TimeFormat", 14},
        {"IC_Language", 15}, {"IC_AutoSampleNumber", 16}, {"IC_LISMode", 23}, {"IC_ReportFormat", 43},
        {"IC_SkipName", 46}, {"IC_SkipDemographics", 47}, {"IC_PrintQualOnly", 55}},
       0},
      {"TestRanges",
       {{"TR_Low", 2}, {"TR_High", 3}, {"TR_Desc", 4}, {"TR_LowOperator", 6}, {"TR_HighOperator", 7}}, 0},
      {"RatioResults",
       {{"RR_ID", 0}, {"RR_Test1ResID", 3}, {"RR_Test2ResID", 4}, {"RR_Status", 5}}, 7},
  };
  // Every table is read from the main database by its declared column order.
  for (const auto& t : tables) {
    const QStringList columns = SchemaTestDatabase::tableColumns(db.main(), QString::fromLatin1(t.table));
    // Skipped when the width is 0, so tables whose clients bind only leading positions may grow at
    // the end.
    if (t.width) {
      EXPECT_EQ(columns.size(), t.width) << t.table;
    }
    for (const Position& p : t.positions)
      EXPECT_EQ(columns.indexOf(QLatin1String(p.column)), p.position) << t.table << "." << p.column;
  }
  // Position 14 of LISTests is its creation time, set by the database.
  EXPECT_EQ(SchemaTestDatabase::declaredTypes(db.main(), QStringLiteral("LISTests"))[14], QStringLiteral("DATETIME REAL"));
  // The configuration row is bound by position up to 55: it must reach that far, with every named column.
  EXPECT_GE(SchemaTestDatabase::tableColumns(db.main(), QStringLiteral("VarenluxConfiguration")).size(), 57);
  // The event table is written with a positional INSERT of six values.
  EXPECT_EQ(SchemaTestDatabase::tableColumns(db.open(DatabaseKind::Errors), QStringLiteral("ZEPErrors")),
            (QStringList{"UserID", "Source", "Number", "AdditionalString", "SeverityLevel", "DateAndTime"}));
  // The message table: ID, then one column, then the languages in the order of the language setting.
  const QStringList errors = SchemaTestDatabase::tableColumns(db.open(DatabaseKind::Languages), QStringLiteral("Errors"));
  // Asserted first so that the indexing of `errors[11]` below stays in range.
  ASSERT_EQ(errors.size(), 12);
  // Position 3 is left unchecked here; only the languages at 4 and 11 are pinned besides these
  // three.
  EXPECT_EQ(errors.mid(0, 3), (QStringList{"ID", "Severity", "English"}));
  EXPECT_EQ(errors[4], QStringLiteral("German"));
  EXPECT_EQ(errors[11], QStringLiteral("Russian"));
}

// A data member's SQL may join several tables, so each client-bound column lands at its table's
// offset in the join. In member 1, PatientSamples' 11 columns take positions 0 to 10 and Samples
// follows from 11. `Sam_Status`, at 2 in Samples, therefore lands at 11 + 2 = 13, and the width is
// 11 + 11 = 22. Member 70 works the same way: `Res_ID` is at 61, so `Res_InControl` lands at 61 +
// 20 = 81.
TEST(SchemaLayout, DataMembersDeliverColumnsWhereTheirClientsBindThem) {
  SchemaTestDatabase db;
  const struct {
    int32_t member;
    std::vector<Position> positions;
    int width;  // 0: the width is free
  } members[] = {
      {1,
       {{"PS_ID", 0}, {"PS_LName", 2}, {"PS_Comments", 8}, {"Sam_ID", 11}, {"Sam_Type", 12}, {"Sam_Status", 13},
        {"Sam_ManualDilution", 14}, {"Sam_CupNum", 16}, {"Sam_AccessionNum", 18}, {"Sam_TimeCreated", 20},
        {"Sam_LinkToSampleID", 21}},
       22},
      {2, {{"CLS_ID", 0}, {"Sam_ID", 5}, {"Sam_AccessionNum", 12}, {"Ctl_Name", 16}, {"Ctl_ExpDate", 19}}, 20},
      {3,
       {{"AS_ID", 0}, {"Sam_ID", 9}, {"Sam_ManualDilution", 12}, {"Adj_LotNum", 20}, {"Adj_Level", 21},
        {"Kits_LotNum", 22}, {"Tests_Name", 23}, {"Adj_DefaultCPS", 24}, {"Adj_GoldCount", 25}},
       26},
      {4, {{"VS_ID", 0}, {"VS_LotNum", 2}, {"Sam_ID", 7}, {"Sam_Status", 9}, {"Sam_TimeCreated", 16}}, 18},
      {5, {{"CLS_ID", 0}, {"CLS_ControlsID", 2}, {"Sam_ID", 5}, {"Sam_CupNum", 10}, {"Sam_TimeCreated", 14}}, 16},
      {6, {{"AS_ID", 0}, {"AS_AdjustorsID", 2}, {"Sam_ID", 9}, {"Sam_Status", 11}, {"Sam_TimeCreated", 18}}, 20},
      {11, {{"LISTst_ID", 0}, {"LISTst_SampleType", 15}, {"LISTst_ResultsID", 16}}, 0},
      {12, {{"Tests_Name", 1}, {"Kits_LotNum", 52}, {"Adj_ID", 61}, {"Adj_LotNum", 64}, {"Adj_Level", 65}}, 0},
      {20, {{"IC_ZEPModeOn", 8}, {"IC_LISMode", 23}, {"IC_PrintQualOnly", 55}}, 0},
      {32, {{"Lev_LowLimit", 3}, {"Lev_HighLimit", 4}}, 0},
      {33, {{"Ctl_Name", 1}, {"Ctl_LotNum", 3}, {"Ctl_Active", 6}}, 0},
      {70,
       {{"Tests_ID", 0}, {"Tests_Name", 1}, {"Tests_DefUnits", 4}, {"Tests_AltUnits", 5}, {"Tests_Formula", 11},
        {"Tests_SigDigits", 14}, {"Tests_AssayMax", 15}, {"Tests_AssayMin", 20}, {"Tests_AcceptCriteria", 32},
        {"Tests_ReportingUnits", 46}, {"Tests_ReportingFactor", 47}, {"Kits_LotNum", 52}, {"Res_ID", 61},
        {"Res_Type", 64}, {"Res_Status", 65}, {"Res_CalcAnswer", 66}, {"Res_CorrectedCPS", 67},
        {"Res_TimeAnalyzed", 68}, {"Res_RatioFlag", 69}, {"Res_TempStatus", 70}, {"Res_AdjustmentHistoriesID", 75},
        {"Res_TotalDilution", 78}, {"Res_InControl", 81}, {"CLR_LevelsID", 90}},
       0},
      {71, {{"TR_Low", 2}, {"TR_High", 3}, {"TR_Desc", 4}, {"TR_LowOperator", 6}, {"TR_HighOperator", 7}}, 0},
      {117,
       {{"RR_Test1ResID", 3}, {"RR_Test2ResID", 4}, {"RR_Status", 5}, {"RDC_Name", 7}, {"RDC_Active", 8},
        {"RDC_DilAllowed", 9}},
       10},
  };
  for (const auto& m : members) {
    // Only the statement's result columns are read, so a member is checked against the schema
    // without needing any rows.
    const QStringList columns = SchemaTestDatabase::columnNames(db.main(), memberSql(m.member));
    if (m.width) {
      EXPECT_EQ(columns.size(), m.width) << "member " << m.member;
    }
    for (const Position& p : m.positions)
      EXPECT_EQ(columns.indexOf(QLatin1String(p.column)), p.position) << "member " << m.member << ": " << p.column;
  }
}

TEST(SchemaLayout, EveryDataMemberTextRunsAgainstTheSchema) {
  SchemaTestDatabase db;
  // Runs each catalogue entry, not only those with pinned positions above, so a statement naming a
  // column or table that no longer exists is caught.
  for (const auto& definition : strongbox::DataMemberCatalogue::all()) {
    // Each failure is reported with its member number through ADD_FAILURE, which does not stop the
    // loop. One broken member therefore does not hide the others.
    try {
      SchemaTestDatabase::rows(db.main(), platform::db::SqlTranslator::translate(QString::fromLatin1(definition.sqlText)));
    } catch (const platform::Error& error) {
      ADD_FAILURE() << "member " << definition.member << ": " << error.description().toStdString();
    }
  }
}

}  // namespace
