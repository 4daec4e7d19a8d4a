#pragma once
// Line settings of one serial port: the port number as the configuration stores it, the settings text
// ("9600,N,8,1") and, on Linux, the device path that stands for the port.
#include <QString>
#include <cstdint>

namespace platform::serial {

class PortSettings {
 public:
  // Port 1 is /dev/ttyS0, as COM1 was the first port; a device path set explicitly wins.
  void setPortNumber(int16_t nPortNumber);
  int16_t PortNumber() const { return m_portNumber; }

  // Baud rate, parity letter (N, E, O, M, S), data bits (5 to 8) and stop bits (1, 1.5, 2),
  // separated by commas. A text that does not say that raises error 5 and changes nothing.
  void setSettingsText(const QString& sSettings);
  QString SettingsText() const;

  void setDevicePath(const QString& sPath) { m_devicePath = sPath; }
  QString devicePath() const;

  int32_t baudRate() const { return m_baudRate; }
  char parity() const { return m_parity; }
  int dataBits() const { return m_dataBits; }
  // 1 or 2; 1.5 is kept as 2, which is what the UART sends with 5 data bits.
  int stopBits() const { return m_stopBits; }

  static bool isSupportedBaudRate(int32_t baudRate);

 private:
  int16_t m_portNumber = 1;
  QString m_devicePath;
  QString m_settingsText = QStringLiteral("9600,N,8,1");
  int32_t m_baudRate = 9600;
  char m_parity = 'N';
  int m_dataBits = 8;
  int m_stopBits = 1;
};

}  // namespace platform::serial
