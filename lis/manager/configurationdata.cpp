/*
 * Builds the configuration record over the data member "Configuration" and binds each of its
 * fourteen fields to a source key, so that loading the record fills the getters read by Command.
 * InitializationData then turns the baud rate and ConnectInfo into the serial settings text.
 */
#include "lis/manager/configurationdata.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

ConfigurationData::ConfigurationData() : LISRecord(QStringLiteral("Configuration"), QStringLiteral("ConfigurationData")) {}

// The first arg fills %1 with the baud rate, and the three-string arg fills %2 to %4. A
// two-character ConnectInfo "N8" repeats its last character ("9600,N,8,8"), and a longer "N812"
// takes "N,8,2".
QString ConfigurationData::InitializationData() const {
  return QStringLiteral("%1,%2,%3,%4")
      .arg(m_BaudRate)
      .arg(m_ConnectInfo.left(1), m_ConnectInfo.mid(1, 1), m_ConnectInfo.right(1));
}

// Some keys differ from their field names: LogMode reads IC_LISDiagnostics, TestMode reads
// IC_TestModeOn, and ConnectInfo reads IC_LISConnStr.
void ConfigurationData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_BaudRate, QStringLiteral("BaudRate"), QStringLiteral("IC_LISBaudRate"));
  b.Add(&m_ComPort, QStringLiteral("ComPort"), QStringLiteral("IC_LISComPort"));
  b.Add(&m_LogMode, QStringLiteral("LogMode"), QStringLiteral("IC_LISDiagnostics"));
  b.Add(&m_QualResult, QStringLiteral("QualResult"), QStringLiteral("IC_LISQualOnlySend"));
  b.Add(&m_Password, QStringLiteral("Password"), QStringLiteral("IC_LISPassword"));
  b.Add(&m_SenderID, QStringLiteral("SenderID"), QStringLiteral("IC_LISSenderID"));
  b.Add(&m_ReceiverID, QStringLiteral("ReceiverID"), QStringLiteral("IC_LISReceiverID"));
  b.Add(&m_Address, QStringLiteral("Address"), QStringLiteral("IC_ZEPAddress"));
  b.Add(&m_Phone, QStringLiteral("Phone"), QStringLiteral("IC_ZEPPhone"));
  b.Add(&m_ZEPMode, QStringLiteral("ZEPMode"), QStringLiteral("IC_ZEPModeOn"));
  b.Add(&m_ConnectInfo, QStringLiteral("ConnectInfo"), QStringLiteral("IC_LISConnStr"));
  b.Add(&m_TestMode, QStringLiteral("TestMode"), QStringLiteral("IC_TestModeOn"));
  b.Add(&m_HepQualResult, QStringLiteral("HepQualResult"), QStringLiteral("IC_LISHepQualOnlySend"));
  b.Add(&m_DecimalFormat, QStringLiteral("DecimalFormat"), QStringLiteral("IC_DecimalFormat"));
}

}  // namespace hostlink
