#pragma once
// Which device the LIS manager opens for the LIS, and which setting names it: the device given on the
// host's command line (--lis-device) for its run alone, else the device of the settings value
// Paths/LIS_SERIAL_DEVICE when it is set, else the port number IC_LISComPort of the configuration row
// (n is /dev/ttyS<n-1>). The host says it when the LIS starts and with every "LIS
// unavailable", so that whoever reads the log knows which setting to correct.
#include <QString>
#include <cstdint>

namespace host {

class LisLine {
 public:
  // namedBy: what names namedDevice ("Paths/LIS_SERIAL_DEVICE", "--lis-device").
  LisLine(QString namedDevice, int32_t comPort, QString namedBy = QString::fromLatin1(kDeviceSetting));

  static constexpr const char* kDeviceSetting = "Paths/LIS_SERIAL_DEVICE";
  static constexpr const char* kDeviceOption = "--lis-device";

  // The device given for this run (empty: none), else from the settings store and the main database's
  // configuration row (a row that cannot be read counts as port 0).
  static LisLine configured(const QString& givenDevice = {});

  // The device path; empty when neither setting names one (port 0 or below).
  QString device() const;
  // The device and the setting that names it: "/dev/ttyS0 (IC_LISComPort 1)", or
  // "/dev/ttyUSB0 (Paths/LIS_SERIAL_DEVICE)".
  QString description() const;
  // Why the line cannot be used (no device named, the device missing, not readable and writable) and
  // which setting to correct; empty when it can be opened as far as can be seen without opening it.
  QString problem() const;

 private:
  QString m_namedDevice;
  int32_t m_comPort;
  QString m_namedBy;
};

}  // namespace host
