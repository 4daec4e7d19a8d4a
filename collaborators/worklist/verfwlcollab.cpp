/*
 * Implements the verifier worklist collaborator. The constructor binds it to the VS_AND_SAMPLES
 * data member with VS_ID as the key column, and declares six verifier properties next to the
 * shared sample ones. Each setter stores its value and then raises a property change under the
 * same name the constructor declared. FetchBySearch builds a filter for pending samples and hands
 * it straight to the worklist base. SetupVWLC creates that base, so it has to run before any
 * fetch.
 */
#include "collaborators/worklist/verfwlcollab.h"

#include "collaborators/worklist/basewlcollab.h"
#include "collaborators/worklist/collaboratorglobals.h"

namespace collaborators {

// The starting sample status is -1 cast to enumStatus as it stands, and it only seeds
// SampleStatus.
VerfWLCollab::VerfWLCollab()
    : WorklistCollab(QStringLiteral("VerfWLCollab"), strongbox::VS_AND_SAMPLES, QStringLiteral("VS_ID"),
                     static_cast<globals::enumStatus>(-1)) {
  // Each declared name must match the string its setter passes to PropertyChanged, so renaming
  // ManDilFact means changing both places.
  declareProperty(QStringLiteral("ManDilFact"), &m_ManDilFact);
  declareProperty(QStringLiteral("AccNum"), &m_AccNum);
  declareProperty(QStringLiteral("VerifierLotNum"), &m_VerifierLotNum);
  declareProperty(QStringLiteral("VerifierLevel"), &m_VerifierLevel);
  declareProperty(QStringLiteral("VerifierLowRange"), &m_VerifierLowRange);
  declareProperty(QStringLiteral("VerifierHighRange"), &m_VerifierHighRange);
}

VerfWLCollab::~VerfWLCollab() = default;

void VerfWLCollab::setManDilFact(int16_t value) {
  m_ManDilFact = value;
  PropertyChanged(QStringLiteral("ManDilFact"));
}

void VerfWLCollab::setAccNum(const QString& value) {
  m_AccNum = value;
  PropertyChanged(QStringLiteral("AccNum"));
}

void VerfWLCollab::setVerifierLotNum(const QString& value) {
  m_VerifierLotNum = value;
  PropertyChanged(QStringLiteral("VerifierLotNum"));
}

void VerfWLCollab::setVerifierLevel(uint8_t value) {
  m_VerifierLevel = value;
  PropertyChanged(QStringLiteral("VerifierLevel"));
}

void VerfWLCollab::setVerifierLowRange(double value) {
  m_VerifierLowRange = value;
  PropertyChanged(QStringLiteral("VerifierLowRange"));
}

void VerfWLCollab::setVerifierHighRange(double value) {
  m_VerifierHighRange = value;
  PropertyChanged(QStringLiteral("VerifierHighRange"));
}

bool VerfWLCollab::FetchBySearch(int16_t nSampleCupNumber, const QString& sAccessionNumber,
                                 const QString& sVerifierLotNum, uint8_t byVerifierLevel) {
  // The trail runs the body as the step FetchBySearch under this class's name and returns whatever
  // the body returns.
  return trail().plain("FetchBySearch", [&] {
    // The pieces are joined by plain concatenation with no separator added here, so any joining
    // words have to come from searchFilter and the criterion helpers.
    QString filter = searchFilter(QStringLiteral("(Sam_Status = 0)"), nSampleCupNumber) +
                     CollaboratorGlobals::textCriterion(QStringLiteral("Sam_AccessionNum"), sAccessionNumber) +
                     CollaboratorGlobals::textCriterion(QStringLiteral("VS_LotNum"), sVerifierLotNum);
    // The level goes in last, after the accession and lot text criteria.
    filter += CollaboratorGlobals::numberCriterion(QStringLiteral("VS_Level"), byVerifierLevel);
    // This goes to the base directly rather than through WorklistCollab::Fetch, so the
    // empty-filter default never applies here.
    return base().Fetch(filter);
  });
}

void VerfWLCollab::SetupVWLC() {
  // Calling this again replaces the current base with a newly created one.
  trail().plain("SetupVWLC", [&] { setUpWorklist(); });
}

}  // namespace collaborators
