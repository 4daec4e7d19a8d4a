/*
 * Reads the result rows of one sample, or of every sample meeting a condition, and binds each
 * column to a declared property. Both public fetches build a leading sample filter and pass it to
 * fetchResults. fetchResults adds the optional test-name and minimum-status clauses, appends their
 * values to the bound list in placeholder order, and hands the filter plus the order to the base.
 * SetupResRRC creates that base, and every fetch and move needs it; after PrepForDestroy a move
 * raises an error.
 */
#include "collaborators/review/resrrcollab.h"

namespace collaborators {

// Each name declared here is bound only through SetupResRRC's table, which pairs it with a column
// position, so the two lists must spell every name the same way.
ResRRCollab::ResRRCollab() : ReviewCollab(QStringLiteral("ResRRCollab")) {
  declareProperty(QStringLiteral("ResultType"), &m_ResultType);
  declareProperty(QStringLiteral("ResultStatus"), &m_ResultStatus);
  declareProperty(QStringLiteral("TestCode"), &m_TestCode);
  declareProperty(QStringLiteral("LevelsID"), &m_LevelsID);
  declareProperty(QStringLiteral("TestID"), &m_TestID);
  declareProperty(QStringLiteral("Results"), &m_Results);
  declareProperty(QStringLiteral("RatioFlag"), &m_RatioFlag);
  declareProperty(QStringLiteral("Units"), &m_Units);
  declareProperty(QStringLiteral("AltUnits"), &m_AltUnits);
  declareProperty(QStringLiteral("ReportingFactor"), &m_ReportingFactor);
  declareProperty(QStringLiteral("ReportingUnits"), &m_ReportingUnits);
  declareProperty(QStringLiteral("KitLotNum"), &m_KitLotNum);
  declareProperty(QStringLiteral("CorrectedCPS"), &m_CorrectedCPS);
  declareProperty(QStringLiteral("DateTimeAnalyzed"), &m_DateTimeAnalyzed);
  declareProperty(QStringLiteral("SigDigits"), &m_SigDigits);
  declareProperty(QStringLiteral("FormulaNum"), &m_FormulaNum);
  declareProperty(QStringLiteral("AssayMaxLimit"), &m_AssayMaxLimit);
  declareProperty(QStringLiteral("AssayMinLimit"), &m_AssayMinLimit);
  declareProperty(QStringLiteral("VerdictorSetting"), &m_VerdictorSetting);
  declareProperty(QStringLiteral("TemperStatus"), &m_TemperStatus);
  declareProperty(QStringLiteral("AdjHistID"), &m_AdjHistID);
  declareProperty(QStringLiteral("TotalDilFact"), &m_TotalDilFact);
  declareProperty(QStringLiteral("InControl"), &m_InControl);
  declareProperty(QStringLiteral("ResultID"), &m_ResultID);
  declareProperty(QStringLiteral("SampleID"), &m_SampleID);
}

// The sample id is the first bound value, so the test name and status that fetchResults appends
// follow it in placeholder order. Example: sample 7, "FT4" and status 20 give "(Res_SamplesID = ?)
// AND (Tests_Name = ?) AND (Res_Status >= ?) ORDER BY Res_TimeAnalyzed ASC" with values {7, "FT4",
// 20}.
bool ResRRCollab::FetchBySampleIDEtc(int32_t lSampleID, const QString& sTestCode, globals::enumStatus enResStatus) {
  return trail().plain("FetchBySampleIDEtc", [&] {
    // The values are bound, so that the text stays the same from sample to sample.
    return fetchResults(QStringLiteral("(Res_SamplesID = ?)"), {lSampleID}, sTestCode, enResStatus,
                        QStringLiteral(" ORDER BY Res_TimeAnalyzed ASC"));
  });
}

// The condition text is placed into the subquery by arg and binds no values, so the list starts
// empty and the only placeholders are the ones fetchResults adds. Ordering by sample id first
// keeps each sample's results together.
bool ResRRCollab::FetchBySampleConditionEtc(const QString& sSampleCondition, const QString& sTestCode,
                                            globals::enumStatus enResStatus) {
  return trail().plain("FetchBySampleConditionEtc", [&] {
    // Results of a sample analysed at the same moment come by kit, then in the order they were stored,
    // as the sample's own query gives them (it reads them through the index on sample and kit).
    return fetchResults(QStringLiteral("(Res_SamplesID IN (SELECT Sam_ID FROM Samples WHERE %1))").arg(sSampleCondition),
                        {}, sTestCode, enResStatus,
                        QStringLiteral(" ORDER BY Res_SamplesID ASC, Res_TimeAnalyzed ASC, Res_KitsID ASC, Res_ID ASC"));
  });
}

// values is taken by copy, so the additions do not reach the caller. The test clause is appended
// before the status clause, in the same order as their values are pushed. An empty test code or a
// status of -1 leaves out that clause and its value, so with both the filter is only the sample
// filter.
bool ResRRCollab::fetchResults(const QString& sSampleFilter, QVariantList values, const QString& sTestCode,
                               globals::enumStatus enResStatus, const QString& sOrder) {
  QString filter = sSampleFilter;
  if (!sTestCode.isEmpty()) {
    filter += QStringLiteral(" AND (Tests_Name = ?)");
    values << sTestCode;
  }
  if (enResStatus != -1) {
    filter += QStringLiteral(" AND (Res_Status >= ?)");
    // The cast puts the status into the variant list as a plain integer.
    values << static_cast<int32_t>(enResStatus);
  }
  // The order text is joined with no separator, so both callers start it with a space.
  return fetch(filter + sOrder, values);
}

// The table pairs column positions of the results member with property names, and positions not
// listed stay unbound. Calling this again makes a new base through setUpReview, which drops the
// old selection.
void ResRRCollab::SetupResRRC() {
  trail().plain("SetupResRRC", [&] {
    setUpReview(strongbox::REVIEW_RESULTS,
                CollaboratorGlobals::propNameArray({{0, "TestID"},            {1, "TestCode"},          {4, "Units"},
                                                    {5, "AltUnits"},          {11, "FormulaNum"},       {14, "SigDigits"},
                                                    {15, "AssayMaxLimit"},    {20, "AssayMinLimit"},    {32, "VerdictorSetting"},
                                                    {46, "ReportingUnits"},   {47, "ReportingFactor"},  {52, "KitLotNum"},
                                                    {61, "ResultID"},         {62, "SampleID"},         {64, "ResultType"},
                                                    {65, "ResultStatus"},     {66, "Results"},          {67, "CorrectedCPS"},
                                                    {68, "DateTimeAnalyzed"}, {69, "RatioFlag"},        {70, "TemperStatus"},
                                                    {75, "AdjHistID"},        {78, "TotalDilFact"},     {81, "InControl"},
                                                    {90, "LevelsID"}}),
                // Empty, found by the key: no result has a negative one.
                QStringLiteral("(Res_ID = -1)"));
  });
}

}  // namespace collaborators
