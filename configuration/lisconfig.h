#pragma once
// The settings of the link to the laboratory information system in the one configuration row: mode,
// header password and ids, serial line, diagnostics, and the LIS screen's display and auto-send
// switches. The host's configuration screen shows and changes them; the LIS manager and the LIS
// screen read the same columns through their own data objects. Every setter marks its property, so
// that it is written back; nothing is converted or checked (Mode keeps any number it is given).
//
// Password: the LIS header's password, which the ASTM header carries as it stands, so the column
// keeps it as text. This class hands it only to the caller that edits it (a screen shows it masked); it
// never puts it into a log, an error text or any other output, and the data layer binds it as a
// parameter, so no statement text or error of a save carries it either.
#include "configuration/boundconfig.h"

#include <QString>
#include <cstdint>

namespace setupdesk {

enum enumLISMode : int32_t {
  LIS_NONE = 0,
  LIS_UNI_DIRECTIONAL = 1,
  LIS_BI_DIRECTIONAL = 2,
  LIS_BI_DIRECTIONAL_QUERY = 3,
};

class LISConfig : public BoundConfig {
 public:
  LISConfig();

  enumLISMode Mode() const { return static_cast<enumLISMode>(m_Mode); }
  void setMode(enumLISMode value) { setMarked(m_Mode, value, "Mode"); }
  QString Password() const { return m_Password; }
  void setPassword(const QString& value) { setMarked(m_Password, value, "Password"); }
  QString ReceiverID() const { return m_ReceiverID; }
  void setReceiverID(const QString& value) { setMarked(m_ReceiverID, value, "ReceiverID"); }
  QString SenderID() const { return m_SenderID; }
  void setSenderID(const QString& value) { setMarked(m_SenderID, value, "SenderID"); }
  int32_t BaudRate() const { return m_BaudRate; }
  void setBaudRate(int32_t value) { setMarked(m_BaudRate, value, "BaudRate"); }
  // Parity, data bits and stop bits of the LIS serial line, three characters.
  QString COMParam() const { return m_COMParam; }
  void setCOMParam(const QString& value) { setMarked(m_COMParam, value, "COMParam"); }
  int32_t SerialPort() const { return m_SerialPort; }
  void setSerialPort(int32_t value) { setMarked(m_SerialPort, value, "SerialPort"); }
  bool Diagnostics() const { return m_Diagnostics; }
  void setDiagnostics(bool value) { setMarked(m_Diagnostics, value, "Diagnostics"); }
  bool DisplayPatients() const { return m_DisplayPatients; }
  void setDisplayPatients(bool value) { setMarked(m_DisplayPatients, value, "DisplayPatients"); }
  bool DisplayControls() const { return m_DisplayControls; }
  void setDisplayControls(bool value) { setMarked(m_DisplayControls, value, "DisplayControls"); }
  bool HideSent() const { return m_HideSent; }
  void setHideSent(bool value) { setMarked(m_HideSent, value, "HideSent"); }
  bool SendPatients() const { return m_SendPatients; }
  void setSendPatients(bool value) { setMarked(m_SendPatients, value, "SendPatients"); }
  bool SendInvalidControl() const { return m_SendInvalidControl; }
  void setSendInvalidControl(bool value) { setMarked(m_SendInvalidControl, value, "SendInvalidControl"); }
  bool SendInvalidAdjustment() const { return m_SendInvalidAdjustment; }
  void setSendInvalidAdjustment(bool value) { setMarked(m_SendInvalidAdjustment, value, "SendInvalidAdjustment"); }
  bool SendControls() const { return m_SendControls; }
  void setSendControls(bool value) { setMarked(m_SendControls, value, "SendControls"); }
  bool SendQualOnly() const { return m_SendQualOnly; }
  void setSendQualOnly(bool value) { setMarked(m_SendQualOnly, value, "SendQualOnly"); }
  bool DisplayQualOnly() const { return m_DisplayQualOnly; }
  void setDisplayQualOnly(bool value) { setMarked(m_DisplayQualOnly, value, "DisplayQualOnly"); }
  bool SendHepQualOnly() const { return m_SendHepQualOnly; }
  void setSendHepQualOnly(bool value) { setMarked(m_SendHepQualOnly, value, "SendHepQualOnly"); }
  bool DisplayHepQualOnly() const { return m_DisplayHepQualOnly; }
  void setDisplayHepQualOnly(bool value) { setMarked(m_DisplayHepQualOnly, value, "DisplayHepQualOnly"); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_Mode = 0;
  QString m_Password;
  QString m_ReceiverID;
  QString m_SenderID;
  int32_t m_BaudRate = 0;
  QString m_COMParam;
  int32_t m_SerialPort = 0;
  bool m_Diagnostics = false;
  bool m_DisplayPatients = false;
  bool m_DisplayControls = false;
  bool m_HideSent = false;
  bool m_SendPatients = false;
  bool m_SendInvalidControl = false;
  bool m_SendInvalidAdjustment = false;
  bool m_SendControls = false;
  bool m_SendQualOnly = false;
  bool m_DisplayQualOnly = false;
  bool m_SendHepQualOnly = false;
  bool m_DisplayHepQualOnly = false;
};

}  // namespace setupdesk
