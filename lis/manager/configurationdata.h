#pragma once
// The LIS settings of the configuration row, as the LIS manager reads them: a bound record over
// the configuration member that never writes back. One per process (Singletons), made by the
// header check object and released with it.
//
// Password is the header password of the LIS link; it is only compared and put into our own header
// records, never logged or shown.
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace hostlink {

class ConfigurationData : public LISRecord {
 public:
  ConfigurationData();

  int32_t BaudRate() const { return m_BaudRate; }
  void setBaudRate(int32_t v) { m_BaudRate = v; }
  int32_t ComPort() const { return m_ComPort; }
  void setComPort(int32_t v) { m_ComPort = v; }
  bool LogMode() const { return m_LogMode; }
  void setLogMode(bool v) { m_LogMode = v; }
  bool QualResult() const { return m_QualResult; }
  void setQualResult(bool v) { m_QualResult = v; }
  QString Password() const { return m_Password; }
  void setPassword(const QString& v) { m_Password = v; }
  QString SenderID() const { return m_SenderID; }
  void setSenderID(const QString& v) { m_SenderID = v; }
  QString ReceiverID() const { return m_ReceiverID; }
  void setReceiverID(const QString& v) { m_ReceiverID = v; }
  QString Address() const { return m_Address; }
  void setAddress(const QString& v) { m_Address = v; }
  QString Phone() const { return m_Phone; }
  void setPhone(const QString& v) { m_Phone = v; }
  bool ZEPMode() const { return m_ZEPMode; }
  void setZEPMode(bool v) { m_ZEPMode = v; }
  QString ConnectInfo() const { return m_ConnectInfo; }
  void setConnectInfo(const QString& v) { m_ConnectInfo = v; }
  bool TestMode() const { return m_TestMode; }
  void setTestMode(bool v) { m_TestMode = v; }
  bool HepQualResult() const { return m_HepQualResult; }
  void setHepQualResult(bool v) { m_HepQualResult = v; }
  uint8_t DecimalFormat() const { return m_DecimalFormat; }
  void setDecimalFormat(uint8_t v) { m_DecimalFormat = v; }

  // The serial settings text: baud rate, then the first, second and last character of
  // ConnectInfo (parity, data bits, stop bits), comma-separated: "9600,N,8,1".
  QString InitializationData() const;

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_BaudRate = 0;
  int32_t m_ComPort = 0;
  bool m_LogMode = false;
  bool m_QualResult = false;
  QString m_Password;
  QString m_SenderID;
  QString m_ReceiverID;
  QString m_Address;
  QString m_Phone;
  bool m_ZEPMode = false;
  QString m_ConnectInfo;
  bool m_TestMode = false;
  bool m_HepQualResult = false;
  uint8_t m_DecimalFormat = 1;
};

}  // namespace hostlink
