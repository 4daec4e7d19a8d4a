/*
 * Control samples for review, built like the adjustor sample class. Seven control fields are
 * registered by name, and SetupCSRRC ties them and the base's sample names to column positions.
 * FetchBySearch joins cup, control name and lot criteria into one string for the base search.
 */
#include "collaborators/review/ctlsamprrcollab.h"

namespace collaborators {

CtlSampRRCollab::CtlSampRRCollab()
    : SampleReviewCollab(QStringLiteral("CtlSampRRCollab"), strongbox::REVIEW_CTL_DATA, QStringLiteral("CLS_ID")) {
  declareProperty(QStringLiteral("ManDilFact"), &m_ManDilFact);
  declareProperty(QStringLiteral("ControlName"), &m_ControlName);
  declareProperty(QStringLiteral("ControlLotNum"), &m_ControlLotNum);
  declareProperty(QStringLiteral("ControlSource"), &m_ControlSource);
  declareProperty(QStringLiteral("ControlLevel"), &m_ControlLevel);
  declareProperty(QStringLiteral("ExpirationDate"), &m_ExpirationDate);
  declareProperty(QStringLiteral("AccNum"), &m_AccNum);
}

bool CtlSampRRCollab::FetchBySearch(int16_t nSampleCupNumber, const QString& sControlName,
                                    const QString& sControlLotNumber, double dtStartDateTime, double dtEndDateTime) {
  // Both control criteria are text criteria, so the lot is matched as text, not as a number as the
  // adjustor lot is. All three are joined even at their defaults, and the helpers decide what an
  // empty text or a cup of 0 adds.
  return fetchBySearch(CollaboratorGlobals::numberCriterion(QStringLiteral("Sam_CupNum"), nSampleCupNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("Ctl_Name"), sControlName) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("Ctl_LotNum"), sControlLotNumber),
                       dtStartDateTime, dtEndDateTime);
}

strongbox::LookupDictionary CtlSampRRCollab::TestCodesResulted() { return testCodesResulted(); }

void CtlSampRRCollab::SetupCSRRC() {
  trail().plain("SetupCSRRC", [&] {
    // Twelve pairs: ControlLevel at position 3 binds to the uint8_t field and ExpirationDate at 19
    // to a double, and the rest follow the adjustor pattern.
    setUpSampleReview(CollaboratorGlobals::propNameArray({{0, "PrimaryKey"},
                                                          {10, "SampleCupNum"},
                                                          {5, "SampleID"},
                                                          {8, "ManDilFact"},
                                                          {16, "ControlName"},
                                                          {17, "ControlLotNum"},
                                                          {18, "ControlSource"},
                                                          {3, "ControlLevel"},
                                                          {19, "ExpirationDate"},
                                                          {14, "SampleBarcodeReadDateTime"},
                                                          {12, "AccNum"},
                                                          {7, "SampleStatus"}}),
                      true);
  });
}

}  // namespace collaborators
