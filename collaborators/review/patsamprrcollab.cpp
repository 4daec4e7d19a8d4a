/*
 * Patient samples for review, built like the control and adjustor sample classes. Nine patient
 * fields are registered by name, and SetupPSRRC ties them and the base's sample names to column
 * positions. FetchBySearch joins six criteria into one string for the base search, and
 * TestCodesResulted only forwards to the base.
 */
#include "collaborators/review/patsamprrcollab.h"

namespace collaborators {

PatSampRRCollab::PatSampRRCollab()
    : SampleReviewCollab(QStringLiteral("PatSampRRCollab"), strongbox::PS_AND_SAMPLES, QStringLiteral("PS_ID")) {
  declareProperty(QStringLiteral("ManDilFact"), &m_ManDilFact);
  declareProperty(QStringLiteral("AccNum"), &m_AccNum);
  declareProperty(QStringLiteral("LastName"), &m_LastName);
  declareProperty(QStringLiteral("FirstName"), &m_FirstName);
  declareProperty(QStringLiteral("Identifier"), &m_Identifier);
  declareProperty(QStringLiteral("Sex"), &m_Sex);
  declareProperty(QStringLiteral("PhysicianName"), &m_PhysicianName);
  declareProperty(QStringLiteral("Birthdate"), &m_Birthdate);
  declareProperty(QStringLiteral("Comments"), &m_Comments);
}

bool PatSampRRCollab::FetchBySearch(int16_t nSampleCupNumber, const QString& sAccessionNumber,
                                    const QString& sPatientLastName, const QString& sPatientFirstName,
                                    const QString& sPatientID, const QString& sPhysicianName, double dtStartDateTime,
                                    double dtEndDateTime) {
  // Only the cup is a number criterion; accession, both names, patient id and physician go in as
  // text on their Sam_ and PS_ columns. Every criterion is joined even at its default.
  // FetchBySearch(0, "A123") still builds text criteria from four empty strings and a number
  // criterion for cup 0, and the helpers decide what those add.
  return fetchBySearch(CollaboratorGlobals::numberCriterion(QStringLiteral("Sam_CupNum"), nSampleCupNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("Sam_AccessionNum"), sAccessionNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("PS_LName"), sPatientLastName) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("PS_FName"), sPatientFirstName) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("PS_Identifier"), sPatientID) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("PS_Physician"), sPhysicianName),
                       dtStartDateTime, dtEndDateTime);
}

strongbox::LookupDictionary PatSampRRCollab::TestCodesResulted() { return testCodesResulted(); }

void PatSampRRCollab::SetupPSRRC() {
  trail().plain("SetupPSRRC", [&] {
    // Fourteen pairs: Sex at position 5 binds to the enum field, whose own default is
    // SEX_NOT_GIVEN, and Birthdate at 6 binds to a double.
    setUpSampleReview(CollaboratorGlobals::propNameArray({{0, "PrimaryKey"},
                                                          {16, "SampleCupNum"},
                                                          {11, "SampleID"},
                                                          {14, "ManDilFact"},
                                                          {18, "AccNum"},
                                                          {2, "LastName"},
                                                          {3, "FirstName"},
                                                          {4, "Identifier"},
                                                          {5, "Sex"},
                                                          {7, "PhysicianName"},
                                                          {6, "Birthdate"},
                                                          {8, "Comments"},
                                                          {20, "SampleBarcodeReadDateTime"},
                                                          {13, "SampleStatus"}}),
                      true);
  });
}

}  // namespace collaborators
