/*
 * Sixteen boolean switches are kept as plain fields behind getter and setter pairs. The base
 * record fills them through addBindings whenever the configuration member's row moves. The setters
 * assign the field directly and never call setMarked (LISScreenOrderedData::setResultsID does), so
 * no property is ever marked.
 */
#pragma once
// The LIS switches of the configuration row (member 20). Nothing is written back: a setter changes
// what this object answers until the member's row fills it again.
#include "lis/screen/lisscreenrecord.h"

namespace hostpanel {

class LISScreenConfigData : public LISScreenRecord {
 public:
  // The class name given to the base record is the one added to a failing Init's error source, as
  // " | LISScreenConfigData::Init".
  LISScreenConfigData() : LISScreenRecord(QStringLiteral("Configuration"), QStringLiteral("LISScreenConfigData")) {}

  // Each getter answers the field as it was last filled or set. Before the row is first filled,
  // every switch reads false.
  bool HideSent() const { return m_HideSent; }
  void setHideSent(bool v) { m_HideSent = v; }
  bool LISActive() const { return m_LISActive; }
  void setLISActive(bool v) { m_LISActive = v; }
  bool AutosendPatientResults() const { return m_AutosendPatientResults; }
  void setAutosendPatientResults(bool v) { m_AutosendPatientResults = v; }
  bool AutosendInvalidControl() const { return m_AutosendInvalidControl; }
  void setAutosendInvalidControl(bool v) { m_AutosendInvalidControl = v; }
  bool AutosendInvalidAdj() const { return m_AutosendInvalidAdj; }
  void setAutosendInvalidAdj(bool v) { m_AutosendInvalidAdj = v; }
  bool AutosendControlResults() const { return m_AutosendControlResults; }
  void setAutosendControlResults(bool v) { m_AutosendControlResults = v; }
  bool AutosendAdjustorResults() const { return m_AutosendAdjustorResults; }
  void setAutosendAdjustorResults(bool v) { m_AutosendAdjustorResults = v; }
  bool AutosendVerifierResults() const { return m_AutosendVerifierResults; }
  void setAutosendVerifierResults(bool v) { m_AutosendVerifierResults = v; }
  bool DisplayPatients() const { return m_DisplayPatients; }
  void setDisplayPatients(bool v) { m_DisplayPatients = v; }
  bool DisplayControls() const { return m_DisplayControls; }
  void setDisplayControls(bool v) { m_DisplayControls = v; }
  bool DisplayAdjustors() const { return m_DisplayAdjustors; }
  void setDisplayAdjustors(bool v) { m_DisplayAdjustors = v; }
  bool DisplayVerifiers() const { return m_DisplayVerifiers; }
  void setDisplayVerifiers(bool v) { m_DisplayVerifiers = v; }
  bool DisplayQualRatio() const { return m_DisplayQualRatio; }
  void setDisplayQualRatio(bool v) { m_DisplayQualRatio = v; }
  bool DisplayHepQualRatio() const { return m_DisplayHepQualRatio; }
  void setDisplayHepQualRatio(bool v) { m_DisplayHepQualRatio = v; }
  bool SendQualRatio() const { return m_SendQualRatio; }
  void setSendQualRatio(bool v) { m_SendQualRatio = v; }
  // The control panel reads ZEPMode again on each send, without caching it. A change made here or
  // by a refill therefore applies to the next send.
  bool ZEPMode() const { return m_ZEPMode; }
  void setZEPMode(bool v) { m_ZEPMode = v; }

 private:
  // The override is private because only the base record calls it, while it builds its binding
  // collection.
  void addBindings(platform::db::BindingCollection& binding) override;

  // A false default stands for every switch until a bound row supplies a value.
  bool m_HideSent = false;
  bool m_LISActive = false;
  bool m_AutosendPatientResults = false;
  bool m_AutosendInvalidControl = false;
  bool m_AutosendInvalidAdj = false;
  bool m_AutosendControlResults = false;
  bool m_AutosendAdjustorResults = false;
  bool m_AutosendVerifierResults = false;
  bool m_DisplayPatients = false;
  bool m_DisplayControls = false;
  bool m_DisplayAdjustors = false;
  bool m_DisplayVerifiers = false;
  bool m_DisplayQualRatio = false;
  bool m_DisplayHepQualRatio = false;
  bool m_SendQualRatio = false;
  bool m_ZEPMode = false;
};

}  // namespace hostpanel
