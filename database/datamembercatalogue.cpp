/*
 * Holds a fixed table of the program's data members, each an entry of a member number, a name, a
 * SQL text and two codes, and answers questions about it. all hands out the whole table; find
 * looks an entry up by its member number through an index of pointers into that table, built on
 * the first call and kept for the rest of the run. joinFilter appends a caller's filter or
 * ordering clause to an entry's SQL text, choosing the joint by whether the text already has a
 * WHERE. sampleTypeOf gives a small number for the members that join a sample table with Samples,
 * and 0 for every other member.
 */
#include "database/datamembercatalogue.h"

#include <algorithm>

namespace strongbox {

namespace {

// kKeyset and kStatic are the values for the fourth field of an entry; the table only ever puts
// one of these two there.
constexpr int kKeyset = 1;
constexpr int kStatic = 3;
// kReadOnly through kBatchOptimistic are the values for the fifth field. kReadOnly has the same
// value, 1, as kKeyset, so only the field's position tells the two apart.
constexpr int kReadOnly = 1;
constexpr int kPessimistic = 2;
constexpr int kOptimistic = 3;
constexpr int kBatchOptimistic = 4;

// The texts are those other libraries were written against: column order of a Table.* item is the
// table's, and callers that bind by position rely on it.
const std::vector<DataMemberDefinition> kMembers = {
    {PS_AND_SAMPLES, "PSAndSamples",
     "SELECT PatientSamples.*, Samples.* FROM PatientSamples, Samples WHERE PatientSamples.PS_SamplesID = "
     "Samples.Sam_ID",
     kKeyset, kOptimistic},
    {REVIEW_CTL_DATA, "ReviewControlsSamples",
     "SELECT ControlLevelSamples.*, Samples.*, Ctl_Name, Ctl_LotNum, Ctl_Source, Ctl_ExpDate FROM "
     "ControlLevelSamples, Samples, Controls WHERE ControlLevelSamples.CLS_SamplesID = Samples.Sam_ID AND "
     "ControlLevelSamples.CLS_ControlsID = Controls.Ctl_ID",
     kKeyset, kOptimistic},
    {REVIEW_ADJ_DATA, "ReviewAdjustorsSamples",
     "SELECT AdjustorSamples.*, Samples.*, Adjustors.Adj_LotNum, Adjustors.Adj_Level, Kits.Kits_LotNum, "
     "Tests.Tests_Name, Adjustors.Adj_DefaultCPS, Adjustors.Adj_GoldCount FROM Samples, AdjustorSamples, "
     "Adjustors, Kits, Tests WHERE Samples.Sam_ID = AdjustorSamples.AS_SamplesID AND "
     "AdjustorSamples.AS_AdjustorsID = Adjustors.Adj_ID AND Adjustors.Adj_KitsID = Kits.Kits_ID AND "
     "Kits.Kits_TestsID = Tests.Tests_ID",
     kKeyset, kOptimistic},
    {VS_AND_SAMPLES, "VSAndSamples",
     "SELECT VerifierSamples.*, Samples.* FROM VerifierSamples, Samples WHERE VerifierSamples.VS_SamplesID = "
     "Samples.Sam_ID",
     kKeyset, kOptimistic},
    {CLS_AND_SAMPLES, "CLSAndSamples",
     "SELECT ControlLevelSamples.*, Samples.* FROM ControlLevelSamples, Samples WHERE "
     "ControlLevelSamples.CLS_SamplesID = Samples.Sam_ID",
     kKeyset, kOptimistic},
    {AS_AND_SAMPLES, "ASAndSamples",
     "SELECT AdjustorSamples.*, Samples.* FROM AdjustorSamples, Samples WHERE AdjustorSamples.AS_SamplesID = "
     "Samples.Sam_ID",
     kKeyset, kOptimistic},
    {LIS_TESTS, "LISTests", "SELECT * FROM LISTests", kKeyset, kOptimistic},
    {TESTS_KITS_ADJUSTORS, "TestsKitsAdjustors",
     "SELECT Tests.*, Kits.*, Adjustors.* FROM Tests, Kits, Adjustors WHERE Tests.Tests_ID = Kits.Kits_TestsID "
     "AND Kits.Kits_ID = Adjustors.Adj_KitsID",
     kKeyset, kOptimistic},
    {CONFIGURATION_ALL, "Configuration", "SELECT * FROM VarenluxConfiguration", kKeyset, kOptimistic},
    {CONTROL_NAMES_READ_ONLY, "ControlNames", "SELECT DISTINCT Ctl_Name FROM Controls", kKeyset, kReadOnly},
    {TESTS_CONTROLS, "TestsControl", "SELECT * FROM TestsControls", kKeyset, kOptimistic},
    {LEVELS, "Levels", "SELECT * FROM LEVELS", kKeyset, kOptimistic},
    {CONTROLS_DATA, "ControlsData", "SELECT * FROM Controls", kKeyset, kOptimistic},
    {ACTIVE_TEST_NAMES_READ_ONLY, "ActiveTestNamesReadOnly",
     "SELECT DISTINCT Tests_ID, Tests_Name, Tests_ReportingUnits, Tests_ReportingFactor, Tests_AcceptCriteria "
     "FROM Tests, Kits WHERE Tests.Tests_ID = Kits.Kits_TestsID",
     kKeyset, kReadOnly},
    {TESTS, "Tests", "SELECT * FROM Tests", kKeyset, kOptimistic},
    {CONTROL_RESULTS_CALCULATED_ANSWERS, "ControlResultsCalculatedAnswers",
     "SELECT Results.Res_CalcAnswer FROM Results, ControlLevelResults, Kits, Samples, ControlLevelSamples WHERE "
     "Results.Res_ID = ControlLevelResults.CLR_ResultsID AND Results.Res_KitsID = Kits.Kits_ID AND "
     "Results.Res_SamplesID = Samples.Sam_ID AND Samples.Sam_ID = ControlLevelSamples.CLS_SamplesID",
     kKeyset, kReadOnly},
    {CONTROL_LOT_NUMBERS_READ_ONLY, "ControlLotNumbersReadOnly", "SELECT Ctl_ID, Ctl_LotNum FROM Controls", kKeyset,
     kReadOnly},
    {CONTROL_LEVEL_NUMBERS_READ_ONLY, "ControlLevelNumbersReadOnly", "SELECT Lev_ID, Lev_Level FROM Levels",
     kKeyset, kReadOnly},
    {LEVELS_FOR_TEST, "LevelsForTest",
     "SELECT Tests.Tests_ID, Tests.Tests_Name, Levels.Lev_Level, Levels.Lev_UsedForQC FROM Tests INNER JOIN "
     "(TestsControls INNER JOIN Levels ON TestsControls.TstCtl_ID = Levels.Lev_TestsControlsID) ON "
     "Tests.Tests_ID = TestsControls.TstCtl_TestsID",
     kKeyset, kOptimistic},
    {RESULTS_FOR_CONTROL_LEVEL, "ResultsForControlLevel",
     "SELECT ControlLevelSamples.*, Samples.*, Results.*, ControlLevelResults.* FROM ControlLevelSamples, "
     "ControlLevelResults, Results, Samples WHERE ControlLevelSamples.CLS_SamplesID = Samples.Sam_ID AND "
     "ControlLevelResults.CLR_ResultsID = Results.Res_ID AND Results.Res_SamplesID = Samples.Sam_ID",
     kKeyset, kPessimistic},
    {CONTROL_RESULTS_FOR_TEST, "ControlResultsForTest",
     "SELECT Results.*, ControlLevelResults.* FROM Kits, Results, ControlLevelResults WHERE Kits.Kits_ID = "
     "Results.Res_KitsID AND Results.Res_ID = ControlLevelResults.CLR_ResultsID",
     kKeyset, kPessimistic},
    {Samples, "Samples", "SELECT * FROM Samples", kKeyset, kPessimistic},
    {ADJUSTORS_AND_AS, "AdjustorsAndAS",
     "SELECT AdjustorSamples.*, Adjustors.* FROM AdjustorSamples, Adjustors WHERE AdjustorSamples.AS_AdjustorsID "
     "= Adjustors.Adj_ID",
     kKeyset, kPessimistic},
    {ADJUSTMENT_HISTORIES, "AdjustmentHistories", "SELECT * FROM AdjustmentHistories", kKeyset, kPessimistic},
    {Kits, "Kits", "SELECT * FROM Kits", kKeyset, kPessimistic},
    {Results, "Results", "SELECT * From Results", kKeyset, kPessimistic},
    {SD_AND_MEAN_FOR_A_CONTROL_RESULT, "SDAndMeanForAControlResult",
     "SELECT CLR_QCRedLined, Lev_SD, Lev_Mean FROM ControlLevelResults, Levels WHERE "
     "ControlLevelResults.CLR_LevelsID = Levels.Lev_ID",
     kKeyset, kPessimistic},
    {ADJUSTMENTS_DATA, "AdjustmentLogData",
     "SELECT AdjHist_ID, Tests_Name, Kits_LotNum, AdjHist_CalibrationDate, AdjHist_CalibrationStatus, "
     "AdjHist_Intercept, AdjHist_Slope, Kits_ExpDate, Tests_Formula, AdjHist_AvgAssaySlope, "
     "AdjHist_NumAssayDataPoints, AdjHist_AvgInstrumentSlope, AdjHist_NumInstrumentDataPoints, "
     "AdjHist_InterceptGuideline, Tests_NumOfCalibrators FROM AdjustmentHistories, Kits, Tests WHERE "
     "AdjustmentHistories.AdjHist_KitsID = Kits.Kits_ID AND Kits.Kits_TestsID = Tests.Tests_ID",
     kStatic, kReadOnly},
    {TESTS_WITH_ADJUSTMENTS, "TestsWithAdjustments",
     "SELECT DISTINCT Tests_ID, Tests_Name, Tests_NumOfCalibrators FROM AdjustmentHistories, Kits, Tests WHERE "
     "AdjustmentHistories.AdjHist_KitsID = Kits.Kits_ID AND Kits.Kits_TestsID = Tests.Tests_ID",
     kStatic, kReadOnly},
    {ADJUSTMENT_DETAILS, "AdjustmentDetails",
     "SELECT Res_ReplicateNum, Res_CorrectedCPS, Adj_LotNum, Adj_Level, Res_TimeAnalyzed, AS_DroppedIndex, AS_CV, "
     "AS_Mean , Adj_DefaultCPS, Adj_GoldCount FROM Results, Samples, AdjustorSamples, Adjustors",
     kStatic, kReadOnly},
    {ADJUSTORS_DATA, "Adjustors", "SELECT * FROM Adjustors", kKeyset, kPessimistic},
    {REVIEW_RESULTS, "ReviewResults",
     "SELECT Tests.*, Kits.*, Results.*, ControlLevelResults.* FROM ((Tests INNER JOIN Kits ON Tests.Tests_ID = "
     "Kits.Kits_TestsID) INNER JOIN Results ON Kits.Kits_ID = Results.Res_KitsID) LEFT JOIN ControlLevelResults "
     "ON Results.Res_ID = ControlLevelResults.CLR_ResultsID",
     kStatic, kReadOnly},
    {TEST_RANGES, "TestRanges", "SELECT * FROM TestRanges", kKeyset, kPessimistic},
    {RESULTS_DATA, "ResultsData",
     "SELECT Samples.*, Results.*, Kits.* FROM Results, Kits, Samples WHERE Results.Res_KitsID = Kits.Kits_ID AND "
     "Results.Res_SamplesID = Samples.Sam_ID",
     kKeyset, kPessimistic},
    {PATIENT_SAMPLE_DATA, "PatientSampleData", "SELECT * FROM PatientSamples", kKeyset, kPessimistic},
    {CONTROLS_AND_CLS_DATA, "ControlsAndCLSData",
     "SELECT ControlLevelSamples.*, Controls.* FROM Controls, ControlLevelSamples WHERE Controls.Ctl_ID = "
     "ControlLevelSamples.CLS_ControlsID",
     kKeyset, kPessimistic},
    {TESTS_AND_TESTRANGES, "TestsAndTestRanges",
     "SELECT Tests.*, TestRanges.* FROM Tests, TestRanges WHERE Tests.Tests_ID = TestRanges.TR_TestsID", kKeyset,
     kPessimistic},
    {TEST_VOLUMES, "TestVolumes", "SELECT * FROM TestVolumes", kKeyset, kPessimistic},
    {LABEL_CONFIG, "LabelConfigurations", "SELECT * FROM LabelConfigurations", kKeyset, kPessimistic},
    {CONTROL_LEVEL_RESULTS, "ControlLevelResults", "SELECT * FROM ControlLevelResults", kKeyset, kPessimistic},
    {RAW_DATA, "RawData", "SELECT * FROM RawData", kKeyset, kPessimistic},
    {KITS_RESULTS_SAMPLES_LISTESTS_OJ, "KitsResultsSamplesLISTestsOJ",
     "SELECT Kits.Kits_TestsID, Kits.Kits_LotNum, Results.*, Samples.*, LISTests.* FROM (Samples INNER JOIN "
     "(Kits INNER JOIN Results ON Kits.Kits_ID = Results.Res_KitsID) ON Samples.Sam_ID = Results.Res_SamplesID) "
     "LEFT JOIN LISTests ON Results.Res_ID = LISTests.LISTst_ResultsID",
     kKeyset, kPessimistic},
    {DILUTION_FACTORS, "DilutionFactors", "SELECT * FROM DilutionFactors", kKeyset, kBatchOptimistic},
    {REPETITIVE_TEST_RESULTS, "RepetitiveTestResults",
     "SELECT Samples.Sam_ID, Samples.Sam_Type, Samples.Sam_CreatedBy, Samples.Sam_AccessionNum, "
     "Samples.Sam_LinkToSampleID, Results.Res_ID, Results.Res_Status, Results.Res_CalcAnswer, "
     "Results.Res_RatioFlag, Results.Res_LISSendTag, Results.Res_LISSendCount,Results.Res_SamplesID, "
     "Tests.Tests_ID, Tests.Tests_NumOfRepeatTests FROM Tests INNER JOIN (Samples INNER JOIN (Kits INNER JOIN "
     "Results ON Kits.Kits_ID = Results.Res_KitsID) ON Samples.Sam_ID = Results.Res_SamplesID) ON "
     "Tests.Tests_ID = Kits.Kits_TestsID WHERE Tests_NumOfRepeatTests > 0",
     kKeyset, kOptimistic},
    {BATCH_NONADJ_RESULTS, "BatchNonAdjResults",
     "SELECT Samples.Sam_ID FROM Samples INNER JOIN Results ON Samples.Sam_ID = Results.Res_SamplesID", kKeyset,
     kOptimistic},
    {BATCH_ADJ_RESULTS, "BatchAdjResults",
     "SELECT AdjustmentHistories.AdjHist_ID FROM AdjustmentHistories INNER JOIN AdjustorSamples ON "
     "AdjustmentHistories.AdjHist_ID = AdjustorSamples.AS_AdjustmentHistoriesID",
     kKeyset, kOptimistic},
    {QC_RUN_DATA, "QCRunData",
     "SELECT QCRunHistory.*, Tests.Tests_Name, Tests.Tests_NumControls FROM QCRunHistory INNER JOIN Tests ON "
     "QCRunHistory.QCRun_TestsID = Tests.Tests_ID",
     kKeyset, kOptimistic},
    {TESTS_WITH_QC_RUNS, "TestsWithQCRuns",
     "SELECT DISTINCT Tests_ID, Tests_Name FROM QCRunHistory INNER JOIN Tests ON QCRunHistory.QCRun_TestsID = "
     "Tests.Tests_ID",
     kKeyset, kOptimistic},
    {INSTRUMENT_SLOPE, "Instrument_Slope",
     "SELECT DISTINCTROW AVG([qryAllFirstSlopes].[FirstOfAdjHist_Slope])AS [Avg of FirstOfAdjHist_Slope], "
     "Count(*) AS [Count of qryAllFirstSlopes] FROM qryAllFirstSlopes",
     kKeyset, kPessimistic},
    {ASSAY_SLOPE, "Assay_Slope",
     "SELECT AVG(AdjustmentHistories.AdjHist_Slope)AS AvgOfAdjHist_Slope, "
     "COUNT(AdjustmentHistories.AdjHist_TimeCreated)AS CountOfAdjHist_TimeCreated FROM Kits INNER JOIN "
     "AdjustmentHistories ON Kits.kits_ID = AdjustmentHistories.AdjHist_KitsID",
     kKeyset, kPessimistic},
    {PRIOR_ADJUSTMENT, "Prior_Adjustment",
     "SELECT AdjustmentHistories.AdjHist_KitsID, AdjustmentHistories.AdjHist_Slope, "
     "AdjustmentHistories.AdjHist_CalibrationDate, AdjustmentHistories.AdjHist_CalibrationStatus, "
     "AdjustmentHistories.AdjHist_ID FROM Tests INNER JOIN (Kits INNER JOIN AdjustmentHistories ON Kits.Kits_ID = "
     "AdjustmentHistories.AdjHist_KitsID) ON Tests.Tests_ID = Kits.Kits_TestsID",
     kKeyset, kPessimistic},
    {INTERCEPT_GUIDELINE_DATA, "Intercept_Guideline_Data",
     "SELECT Kits.Kits_ID, Kits.Kits_P1, Kits.Kits_P2 FROM Kits INNER JOIN AdjustmentHistories ON Kits.Kits_ID = "
     "AdjustmentHistories.AdjHist_KitsID",
     kKeyset, kPessimistic},
    {RATIO_DEFS, "RatioDefConfiguration", "SELECT * FROM RatioDefConfiguration", kKeyset, kOptimistic},
    {RATIO_TESTS, "RatioTests",
     "SELECT RatioTests.*, Tests.Tests_Name FROM RatioTests INNER JOIN Tests ON RatioTests.RT_TestCode = "
     "Tests.Tests_ID",
     kKeyset, kOptimistic},
    {RATIO_RESULTS, "RatioResults", "SELECT * FROM RatioResults", kKeyset, kOptimistic},
    {RATIODEFS_AND_RATIORESULTS, "RatioDefsAndRatioResults",
     "SELECT RatioResults.*, RatioDefConfiguration.RDC_Name, RatioDefConfiguration.RDC_Active, "
     "RatioDefConfiguration.RDC_DilAllowed FROM RatioResults INNER JOIN RatioDefConfiguration ON "
     "RatioResults.RR_RatioDefConfigID = RatioDefConfiguration.RDC_ID",
     kKeyset, kOptimistic},
};

}  // namespace

// The table in declaration order. The reference stays valid for the whole run because kMembers is
// a const namespace-scope vector that is never changed after it is built.
const std::vector<DataMemberDefinition>& DataMemberCatalogue::all() { return kMembers; }

// Gives a copy of the entry whose member field equals member, or nothing when no entry has that
// number. Each call costs one bounds check and one subscript, because the search through the table
// happens only once, when the index below is built.
std::optional<DataMemberDefinition> DataMemberCatalogue::find(int32_t member) {
  // Asked on every fetch: each number's entry is found by position.
  static const std::vector<const DataMemberDefinition*> byNumber = [] {
    // The index is a vector in which slot n holds the address of the entry numbered n. Slots for
    // numbers that no entry uses stay null, and find treats them as absent.
    std::vector<const DataMemberDefinition*> entries;
    for (const DataMemberDefinition& definition : kMembers) {
      // The member number itself is used as the slot, so the index's length ends up as the largest
      // member number plus one.
      const auto number = static_cast<size_t>(definition.member);
      // The vector grows only when a number beyond its current end shows up. resize fills the new
      // slots with null and leaves the pointers already stored where they are.
      if (entries.size() <= number) entries.resize(number + 1, nullptr);
      // If two entries had the same number, the later one would overwrite the earlier one here.
      // The stored addresses point into kMembers, which lives at least as long as this index.
      entries[number] = &definition;
    }
    // A function-local static is initialised only once, even when the first calls come from
    // several threads at the same time, so the index is built a single time.
    return entries;
  }();
  // A negative number, a number past the end, or a number that falls in a gap returns nothing. The
  // size test comes before the subscript, so the vector is never read outside its bounds.
  if (member < 0 || static_cast<size_t>(member) >= byNumber.size() || !byNumber[static_cast<size_t>(member)])
    return std::nullopt;
  // The entry is copied into the optional, so the caller gets its own value and cannot change the
  // shared table.
  return *byNumber[static_cast<size_t>(member)];
}

// Scans the text for WHERE on every call. A caller that adds several filters to the same text can
// call hasWhere once and pass its answer to the three-argument overload.
QString DataMemberCatalogue::joinFilter(const QString& sqlText, const QString& where) {
  return joinFilter(sqlText, hasWhere(sqlText), where);
}

// This is a case-sensitive substring test over the whole text. Any upper-case WHERE counts,
// including one inside a subquery; a lower-case where does not.
bool DataMemberCatalogue::hasWhere(const QString& sqlText) { return sqlText.contains(QLatin1String("WHERE"), Qt::CaseSensitive); }

// Example: "SELECT * FROM Tests" with "Tests_ID = 3" gives "SELECT * FROM Tests WHERE Tests_ID =
// 3". If textHasWhere is true, the same filter is appended after " AND " instead.
QString DataMemberCatalogue::joinFilter(const QString& sqlText, bool textHasWhere, const QString& where) {
  // An empty filter returns the text unchanged, so no bare WHERE or AND is left hanging at the
  // end.
  if (where.isEmpty()) return sqlText;
  // left(5) returns the whole string when it is shorter than five characters, and toUpper makes
  // the test ignore case. So "order by Tests_Name" is joined with a single space, whether or not
  // the text has a WHERE.
  const QLatin1String joint = where.left(5).toUpper() == QLatin1String("ORDER") ? QLatin1String(" ")
                              : textHasWhere                                     ? QLatin1String(" AND ")
                                                                                 : QLatin1String(" WHERE ");
  QString joined;
  // The final length is known in advance, so one reservation lets the three appends below run
  // without reallocating.
  joined.reserve(sqlText.size() + joint.size() + where.size());
  joined.append(sqlText).append(joint).append(where);
  return joined;
}

// Gives 1 to 4 for the members whose SQL joins a sample-kind table with Samples, and 0 for every
// other member number, including numbers that have no entry at all.
int16_t DataMemberCatalogue::sampleTypeOf(int32_t member) {
  switch (member) {
    // PS_AND_SAMPLES joins PatientSamples with Samples.
    case PS_AND_SAMPLES: return 1;
    // Both members that join ControlLevelSamples with Samples share 2.
    case REVIEW_CTL_DATA:
    case CLS_AND_SAMPLES: return 2;
    // Both members that join AdjustorSamples with Samples share 3.
    case REVIEW_ADJ_DATA:
    case AS_AND_SAMPLES: return 3;
    // VS_AND_SAMPLES joins VerifierSamples with Samples.
    case VS_AND_SAMPLES: return 4;
    // Every other member returns 0, so a caller can use 0 to mean that the member has no sample
    // type.
    default: return 0;
  }
}

}  // namespace strongbox
