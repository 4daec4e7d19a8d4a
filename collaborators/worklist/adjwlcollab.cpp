/*
 * Forwards the adjustor worklist's look-ups to the shared worklist base, each under its own name
 * in the error trail, and limits the pending fetch to one cup when asked.
 */
#include "collaborators/worklist/adjwlcollab.h"

#include "collaborators/worklist/basewlcollab.h"

namespace collaborators {

AdjWLCollab::AdjWLCollab()
    : WorklistCollab(QStringLiteral("AdjWLCollab"), strongbox::AS_AND_SAMPLES, QStringLiteral("AS_ID"),
                     static_cast<globals::enumStatus>(-1)) {
  declareProperty(QStringLiteral("AdjustorsID"), &m_AdjustorsID);
}

AdjWLCollab::~AdjWLCollab() = default;

// Unlike the plain field setters, this one announces the change through PropertyChanged.
void AdjWLCollab::setAdjustorsID(int32_t value) {
  m_AdjustorsID = value;
  PropertyChanged(QStringLiteral("AdjustorsID"));
}

strongbox::LookupDictionary AdjWLCollab::TestCodes() {
  // The base look-up takes a control id and level; this worklist passes 0 for both.
  return trail().plain("TestCodes", [&] { return base().TestCodes(0, 0); });
}

strongbox::LookupDictionary AdjWLCollab::KitLotNums(int32_t lTestID) {
  return trail().plain("KitLotNums", [&] { return base().KitLotNums(lTestID); });
}

strongbox::LookupDictionary AdjWLCollab::AdjustorLotNums(int32_t lKitID) {
  return trail().plain("AdjustorLotNums", [&] { return base().AdjustorLotNums(lKitID); });
}

strongbox::LookupDictionary AdjWLCollab::AdjustorLevels(int32_t lKitID) {
  return trail().plain("AdjustorLevels", [&] { return base().AdjustorLevels(lKitID); });
}

bool AdjWLCollab::FetchBySearch(int16_t nSampleCupNumber) {
  return trail().plain("FetchBySearch", [&] { return fetchPendingByCup(nSampleCupNumber); });
}

void AdjWLCollab::SetupAWLC() {
  trail().plain("SetupAWLC", [&] { setUpWorklist(); });
}

}  // namespace collaborators
