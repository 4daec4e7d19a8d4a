/*
 * Adjustor samples for review, built from three steps. The constructor registers nine adjustor
 * fields by name with the base. SetupASRRC ties those names and the base's sample names to column
 * positions. FetchBySearch joins cup, test name and adjustor lot into one criteria string for the
 * base search, and TestCodesResulted only forwards to the base.
 */
#include "collaborators/review/adjsamprrcollab.h"

namespace collaborators {

AdjSampRRCollab::AdjSampRRCollab()
    : SampleReviewCollab(QStringLiteral("AdjSampRRCollab"), strongbox::REVIEW_ADJ_DATA, QStringLiteral("AS_ID")) {
  declareProperty(QStringLiteral("AdjustorLotNum"), &m_AdjustorLotNum);
  declareProperty(QStringLiteral("AdjustorLevel"), &m_AdjustorLevel);
  declareProperty(QStringLiteral("AdjustorCPS"), &m_AdjustorCPS);
  declareProperty(QStringLiteral("AdjustorMean"), &m_AdjustorMean);
  declareProperty(QStringLiteral("AdjustorCV"), &m_AdjustorCV);
  declareProperty(QStringLiteral("AccNum"), &m_AccNum);
  declareProperty(QStringLiteral("TestCode"), &m_TestCode);
  declareProperty(QStringLiteral("AdjustorGoldCount"), &m_AdjustorGoldCount);
  declareProperty(QStringLiteral("AdjustmentHistoryID"), &m_AdjustmentHistoryID);
}

bool AdjSampRRCollab::FetchBySearch(int16_t nSampleCupNumber, const QString& sTestCode, int16_t nAdjustorLotNumber,
                                    double dtStartDateTime, double dtEndDateTime) {
  // All three criteria are always built and joined with +, and the two CollaboratorGlobals helpers
  // decide whether a cup or lot of 0 or an empty test name narrows anything. For example,
  // FetchBySearch(5, "TSH") joins a Sam_CupNum criterion for 5, a Tests_Name one for TSH and an
  // Adj_LotNum one for 0, and hands both date bounds on unchanged.
  return fetchBySearch(CollaboratorGlobals::numberCriterion(QStringLiteral("Sam_CupNum"), nSampleCupNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("Tests_Name"), sTestCode) +
                           CollaboratorGlobals::numberCriterion(QStringLiteral("Adj_LotNum"), nAdjustorLotNumber),
                       dtStartDateTime, dtEndDateTime);
}

strongbox::LookupDictionary AdjSampRRCollab::TestCodesResulted() { return testCodesResulted(); }

void AdjSampRRCollab::SetupASRRC() {
  trail().plain("SetupASRRC", [&] {
    // There are fourteen position-to-name pairs, not listed in position order. Nine of the names
    // are those declared in the constructor, and PrimaryKey, SampleCupNum, SampleID,
    // SampleBarcodeReadDateTime and SampleStatus are declared elsewhere.
    setUpSampleReview(CollaboratorGlobals::propNameArray({{0, "PrimaryKey"},
                                                          {14, "SampleCupNum"},
                                                          {9, "SampleID"},
                                                          {20, "AdjustorLotNum"},
                                                          {21, "AdjustorLevel"},
                                                          {24, "AdjustorCPS"},
                                                          {3, "AdjustorMean"},
                                                          {6, "AdjustorCV"},
                                                          {18, "SampleBarcodeReadDateTime"},
                                                          {16, "AccNum"},
                                                          {23, "TestCode"},
                                                          {25, "AdjustorGoldCount"},
                                                          {7, "AdjustmentHistoryID"},
                                                          {11, "SampleStatus"}}),
                      true);
  });
}

}  // namespace collaborators
