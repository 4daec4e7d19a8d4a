/*
 * Binds the LIS settings to the IC_LIS columns of the Configuration member, one property for each
 * column, under the trail name LISConfig. The constructor leaves the update mode at BoundConfig's
 * default. The key name is the same one the member list gives for the single configuration row.
 */
#include "configuration/lisconfig.h"

#include "platform/db/bindingcollection.h"

namespace setupdesk {

LISConfig::LISConfig() : BoundConfig(QStringLiteral("LISConfig"), QStringLiteral("Configuration")) {}

void LISConfig::addBindings(platform::db::BindingCollection& binding) {
  // Each Add pairs a field, a property name and a column. The column is the name the member's rows
  // must have, and it is what a rename has to follow.
  binding.Add(&m_Mode, QStringLiteral("Mode"), QStringLiteral("IC_LISMode"));
  binding.Add(&m_Password, QStringLiteral("Password"), QStringLiteral("IC_LISPassword"));
  binding.Add(&m_ReceiverID, QStringLiteral("ReceiverID"), QStringLiteral("IC_LISReceiverID"));
  binding.Add(&m_SenderID, QStringLiteral("SenderID"), QStringLiteral("IC_LISSenderID"));
  binding.Add(&m_BaudRate, QStringLiteral("BaudRate"), QStringLiteral("IC_LISBaudRate"));
  // In some pairs the names differ: COMParam reads IC_LISConnStr, and SerialPort reads
  // IC_LISComPort.
  binding.Add(&m_COMParam, QStringLiteral("COMParam"), QStringLiteral("IC_LISConnStr"));
  binding.Add(&m_SerialPort, QStringLiteral("SerialPort"), QStringLiteral("IC_LISComPort"));
  binding.Add(&m_Diagnostics, QStringLiteral("Diagnostics"), QStringLiteral("IC_LISDiagnostics"));
  binding.Add(&m_DisplayPatients, QStringLiteral("DisplayPatients"), QStringLiteral("IC_LISDisplayPat"));
  binding.Add(&m_DisplayControls, QStringLiteral("DisplayControls"), QStringLiteral("IC_LISDisplayCtl"));
  binding.Add(&m_HideSent, QStringLiteral("HideSent"), QStringLiteral("IC_LISHideSent"));
  binding.Add(&m_SendPatients, QStringLiteral("SendPatients"), QStringLiteral("IC_LISAutoSendPat"));
  // These two flags map to the columns for invalid control results and invalid adjustment results.
  binding.Add(&m_SendInvalidControl, QStringLiteral("SendInvalidControl"), QStringLiteral("IC_LISAutoSendInvalidCtl"));
  binding.Add(&m_SendInvalidAdjustment, QStringLiteral("SendInvalidAdjustment"),
              QStringLiteral("IC_LISAutoSendInvalidAdj"));
  binding.Add(&m_SendControls, QStringLiteral("SendControls"), QStringLiteral("IC_LISAutoSendCtl"));
  binding.Add(&m_SendQualOnly, QStringLiteral("SendQualOnly"), QStringLiteral("IC_LISQualOnlySend"));
  binding.Add(&m_DisplayQualOnly, QStringLiteral("DisplayQualOnly"), QStringLiteral("IC_LISQualOnlyDisplay"));
  binding.Add(&m_SendHepQualOnly, QStringLiteral("SendHepQualOnly"), QStringLiteral("IC_LISHepQualOnlySend"));
  // DisplayHepQualOnly binds IC_LISHepQualRatioDisplay, so its column name does not follow the
  // pattern of DisplayQualOnly's column.
  binding.Add(&m_DisplayHepQualOnly, QStringLiteral("DisplayHepQualOnly"), QStringLiteral("IC_LISHepQualRatioDisplay"));
}

}  // namespace setupdesk
