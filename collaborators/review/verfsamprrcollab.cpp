/*
 * Binds a verifier-sample row's properties to data member VS_AND_SAMPLES, keyed by VS_ID. It turns
 * a verifier search into criteria for the shared time-range fetch and gives the sample-review
 * setup its column-to-property table. The property names declared in the constructor are the names
 * that table maps columns to, so a name added in one place has to match the other.
 */
#include "collaborators/review/verfsamprrcollab.h"

namespace collaborators {

VerfSampRRCollab::VerfSampRRCollab()
    : SampleReviewCollab(QStringLiteral("VerfSampRRCollab"), strongbox::VS_AND_SAMPLES, QStringLiteral("VS_ID")) {
  declareProperty(QStringLiteral("ManDilFact"), &m_ManDilFact);
  declareProperty(QStringLiteral("AccNum"), &m_AccNum);
  declareProperty(QStringLiteral("VerifierLotNum"), &m_VerifierLotNum);
  declareProperty(QStringLiteral("VerifierLevel"), &m_VerifierLevel);
  declareProperty(QStringLiteral("VerifierLowRange"), &m_VerifierLowRange);
  declareProperty(QStringLiteral("VerifierHighRange"), &m_VerifierHighRange);
}

bool VerfSampRRCollab::FetchBySearch(int16_t nSampleCupNumber, const QString& sAccessionNumber,
                                     const QString& sVerifierLotNumber, uint8_t byVerifierLevel, double dtStartDateTime,
                                     double dtEndDateTime) {
  // Joins the four criteria as they are and leaves the creation-time range to the base
  // fetchBySearch; in the tests, a cup of 0 adds no condition.
  return fetchBySearch(CollaboratorGlobals::numberCriterion(QStringLiteral("Sam_CupNum"), nSampleCupNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("Sam_AccessionNum"), sAccessionNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("VS_LotNum"), sVerifierLotNumber) +
                           CollaboratorGlobals::numberCriterion(QStringLiteral("VS_Level"), byVerifierLevel),
                       dtStartDateTime, dtEndDateTime);
}

void VerfSampRRCollab::SetupVSRRC() {
  trail().plain("SetupVSRRC", [&] {
    // Positions follow the verifier column of the shared sample layout: the Samples columns start
    // at 7, and SampleBarcodeReadDateTime takes 16, the creation-time column.
    setUpSampleReview(CollaboratorGlobals::propNameArray({{0, "PrimaryKey"},
                                                          {12, "SampleCupNum"},
                                                          {7, "SampleID"},
                                                          {10, "ManDilFact"},
                                                          {14, "AccNum"},
                                                          {2, "VerifierLotNum"},
                                                          {3, "VerifierLevel"},
                                                          {4, "VerifierLowRange"},
                                                          {5, "VerifierHighRange"},
                                                          {16, "SampleBarcodeReadDateTime"},
                                                          {9, "SampleStatus"}}),
                      false);
  });
}

}  // namespace collaborators
