/*
 * Checks and holds a port's line settings: setSettingsText parses a four-part comma text against
 * fixed ranges and stores it only when every part passes, and devicePath derives a Linux serial
 * device name from the port number unless a path was set.
 */
#include "platform/serial/portsettings.h"

#include "platform/core/error.h"

#include <QStringList>
#include <array>

namespace platform::serial {

namespace {
constexpr std::array<int32_t, 13> kBaudRates = {110,  300,   600,   1200,  2400,   4800,  9600,
                                                19200, 38400, 57600, 115200, 230400, 460800};

[[noreturn]] void rejectSettings(const QString& text) {
  throw Error(RuntimeError::InvalidProcedureCall, QStringLiteral("PortSettings"),
              QStringLiteral("Invalid port settings text \"%1\"").arg(text));
}
}  // namespace

bool PortSettings::isSupportedBaudRate(int32_t baudRate) {
  for (const int32_t rate : kBaudRates) {
    if (rate == baudRate) return true;
  }
  return false;
}

void PortSettings::setPortNumber(int16_t nPortNumber) {
  if (nPortNumber < 1) {
    throw Error(RuntimeError::InvalidProcedureCall, QStringLiteral("PortSettings"),
                QStringLiteral("Invalid port number %1").arg(nPortNumber));
  }
  m_portNumber = nPortNumber;
}

void PortSettings::setSettingsText(const QString& sSettings) {
  const QStringList parts = sSettings.split(QLatin1Char(','));
  // Exactly four comma-separated parts are needed, so "9600,N,8" or a text with a fifth part is
  // refused.
  if (parts.size() != 4) rejectSettings(sSettings);
  bool ok = false;
  const int32_t baud = parts[0].trimmed().toInt(&ok);
  if (!ok || !isSupportedBaudRate(baud)) rejectSettings(sSettings);
  const QString parityText = parts[1].trimmed().toUpper();
  // One letter from N, E, O, M or S after upper-casing, so "e" passes and is kept as E; "NE" fails
  // the size check.
  if (parityText.size() != 1 || !QStringLiteral("NEOMS").contains(parityText)) rejectSettings(sSettings);
  const int dataBits = parts[2].trimmed().toInt(&ok);
  if (!ok || dataBits < 5 || dataBits > 8) rejectSettings(sSettings);
  const QString stopText = parts[3].trimmed();
  int stopBits = 0;
  if (stopText == QLatin1String("1")) {
    stopBits = 1;
  } else if (stopText == QLatin1String("1.5") || stopText == QLatin1String("2")) {
    stopBits = 2;
  } else {
    rejectSettings(sSettings);
  }
  // The members change together only here, after every check passed, so a refused text leaves the
  // old settings whole.
  m_baudRate = baud;
  m_parity = parityText.at(0).toLatin1();
  m_dataBits = dataBits;
  m_stopBits = stopBits;
  m_settingsText = sSettings.trimmed();
}

QString PortSettings::SettingsText() const { return m_settingsText; }

QString PortSettings::devicePath() const {
  if (!m_devicePath.isEmpty()) return m_devicePath;
  // Port 3 with no path set gives /dev/ttyS2.
  return QStringLiteral("/dev/ttyS%1").arg(m_portNumber - 1);
}

}  // namespace platform::serial
