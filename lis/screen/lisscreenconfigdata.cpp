/*
 * Binds the configuration switches to their columns, so that every move, fetch or requery of the
 * configuration member refills all sixteen flags.
 */
#include "lis/screen/lisscreenconfigdata.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

// Each Add pairs a field's address with a property name and the column the value is read from. A
// property name usually differs from its column: DisplayQualRatio, for example, reads
// IC_LISQualOnlyDisplay. A switch left out of this list keeps its false default whatever the row
// holds, because only the bindings ever fill it.
void LISScreenConfigData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_HideSent, QStringLiteral("HideSent"), QStringLiteral("IC_LISHideSent"));
  b.Add(&m_LISActive, QStringLiteral("LISActive"), QStringLiteral("IC_LISActive"));
  b.Add(&m_AutosendPatientResults, QStringLiteral("AutosendPatientResults"), QStringLiteral("IC_LISAutoSendPat"));
  b.Add(&m_AutosendInvalidControl, QStringLiteral("AutosendInvalidControl"), QStringLiteral("IC_LISAutoSendInvalidCtl"));
  b.Add(&m_AutosendInvalidAdj, QStringLiteral("AutosendInvalidAdj"), QStringLiteral("IC_LISAutoSendInvalidAdj"));
  b.Add(&m_AutosendControlResults, QStringLiteral("AutosendControlResults"), QStringLiteral("IC_LISAutoSendCtl"));
  b.Add(&m_AutosendAdjustorResults, QStringLiteral("AutosendAdjustorResults"), QStringLiteral("IC_LISAutoSendAdj"));
  b.Add(&m_AutosendVerifierResults, QStringLiteral("AutosendVerifierResults"), QStringLiteral("IC_LISAutoSendVer"));
  b.Add(&m_DisplayPatients, QStringLiteral("DisplayPatients"), QStringLiteral("IC_LISDisplayPat"));
  b.Add(&m_DisplayControls, QStringLiteral("DisplayControls"), QStringLiteral("IC_LISDisplayCtl"));
  b.Add(&m_DisplayAdjustors, QStringLiteral("DisplayAdjustors"), QStringLiteral("IC_LISDisplayAdj"));
  b.Add(&m_DisplayVerifiers, QStringLiteral("DisplayVerifiers"), QStringLiteral("IC_LISDisplayVer"));
  b.Add(&m_DisplayQualRatio, QStringLiteral("DisplayQualRatio"), QStringLiteral("IC_LISQualOnlyDisplay"));
  b.Add(&m_SendQualRatio, QStringLiteral("SendQualRatio"), QStringLiteral("IC_LISQualOnlySend"));
  // ZEPMode also changes how LISScreenControlPanel::send filters results: with it on, the
  // finished-status range is not checked.
  b.Add(&m_ZEPMode, QStringLiteral("ZEPMode"), QStringLiteral("IC_ZEPModeOn"));
  b.Add(&m_DisplayHepQualRatio, QStringLiteral("DisplayHepQualRatio"), QStringLiteral("IC_LISHepQualRatioDisplay"));
}

}  // namespace hostpanel
