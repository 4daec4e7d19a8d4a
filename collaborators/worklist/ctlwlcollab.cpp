/*
 * Adds three written-back control fields to WorklistCollab. Each setter first stores the value and
 * then calls PropertyChanged with the property's name, so a bound base records the change. The
 * look-ups, the cup search and the set-up each forward to the worklist base inside the trail,
 * under their own step name.
 */
#include "collaborators/worklist/ctlwlcollab.h"

#include "collaborators/worklist/basewlcollab.h"

namespace collaborators {

CtlWLCollab::CtlWLCollab()
    : WorklistCollab(QStringLiteral("CtlWLCollab"), strongbox::CLS_AND_SAMPLES, QStringLiteral("CLS_ID"),
                     static_cast<globals::enumStatus>(-1)) {
  declareProperty(QStringLiteral("ControlsID"), &m_ControlsID);
  declareProperty(QStringLiteral("ManDilFact"), &m_ManDilFact);
  declareProperty(QStringLiteral("ControlLevel"), &m_ControlLevel);
}

CtlWLCollab::~CtlWLCollab() = default;

void CtlWLCollab::setControlsID(int32_t value) {
  // The field is stored before the notice, so the change is reported with the new value already in
  // place. While nothing binds this object, only the field changes.
  m_ControlsID = value;
  PropertyChanged(QStringLiteral("ControlsID"));
}

void CtlWLCollab::setManDilFact(int16_t value) {
  m_ManDilFact = value;
  PropertyChanged(QStringLiteral("ManDilFact"));
}

void CtlWLCollab::setControlLevel(uint8_t value) {
  m_ControlLevel = value;
  PropertyChanged(QStringLiteral("ControlLevel"));
}

strongbox::LookupDictionary CtlWLCollab::ControlNames() {
  // Errors from the base come back with "ControlNames" added as this object's step.
  return trail().plain("ControlNames", [&] { return base().ControlNames(); });
}

strongbox::LookupDictionary CtlWLCollab::ControlLotNums(const QString& sControlName) {
  return trail().plain("ControlLotNums", [&] { return base().ControlLotNums(sControlName); });
}

strongbox::LookupDictionary CtlWLCollab::TestCodes(int32_t lControlID, uint8_t byControlLevel) {
  return trail().plain("TestCodes", [&] { return base().TestCodes(lControlID, byControlLevel); });
}

strongbox::LookupDictionary CtlWLCollab::ControlLevels(int32_t lControlID) {
  return trail().plain("ControlLevels", [&] { return base().ControlLevels(lControlID); });
}

bool CtlWLCollab::FetchBySearch(int16_t nSampleCupNumber) {
  // Searches through the worklist base's pending fetch, narrowed to one cup when nSampleCupNumber
  // is not 0.
  return trail().plain("FetchBySearch", [&] { return fetchPendingByCup(nSampleCupNumber); });
}

void CtlWLCollab::SetupCWLC() {
  // setUpWorklist runs inside the trail, so a failure names SetupCWLC as its step.
  trail().plain("SetupCWLC", [&] { setUpWorklist(); });
}

}  // namespace collaborators
