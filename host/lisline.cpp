#include "host/lisline.h"

#include "database/maindatabase.h"
#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/serial/portsettings.h"

#include <QFileInfo>

namespace host {

namespace {
const char* const kDeviceKey = "LIS_SERIAL_DEVICE";
}

LisLine::LisLine(QString namedDevice, int32_t comPort, QString namedBy)
    : m_namedDevice(std::move(namedDevice)), m_comPort(comPort), m_namedBy(std::move(namedBy)) {}

LisLine LisLine::configured(const QString& givenDevice) {
  if (!givenDevice.isEmpty()) return LisLine(givenDevice, 0, QString::fromLatin1(kDeviceOption));
  const QString named = platform::SettingsStore::value(QStringLiteral("Paths"), QLatin1String(kDeviceKey), QString()).trimmed();
  int32_t port = 0;
  try {
    port = strongbox::MainDatabase::connect()->scalar(QStringLiteral("SELECT IC_LISComPort FROM VarenluxConfiguration")).toInt();
  } catch (const platform::Error&) {
    // Said as port 0: the LIS manager reports the database itself when it starts.
  }
  return LisLine(named, port);
}

QString LisLine::device() const {
  if (!m_namedDevice.isEmpty()) return m_namedDevice;
  if (m_comPort < 1 || m_comPort > INT16_MAX) return {};
  platform::serial::PortSettings port;
  port.setPortNumber(static_cast<int16_t>(m_comPort));
  return port.devicePath();
}

QString LisLine::description() const {
  if (!m_namedDevice.isEmpty()) return QStringLiteral("%1 (%2)").arg(m_namedDevice, m_namedBy);
  const QString path = device();
  return path.isEmpty() ? QStringLiteral("none (IC_LISComPort %1)").arg(m_comPort)
                        : QStringLiteral("%1 (IC_LISComPort %2)").arg(path).arg(m_comPort);
}

QString LisLine::problem() const {
  const QString correct =
      m_namedBy == QLatin1String(kDeviceOption)
          ? QStringLiteral("name the LIS's device with %1").arg(QLatin1String(kDeviceOption))
          : QStringLiteral("set the port number IC_LISComPort of the configuration, or name the LIS's device with Paths/%1 in %2")
                .arg(QLatin1String(kDeviceKey), platform::SettingsStore::filePath());
  const QString path = device();
  if (path.isEmpty()) return QStringLiteral("no LIS line is named: %1").arg(correct);
  const QFileInfo file(path);
  if (!file.exists()) return QStringLiteral("the LIS line %1 does not exist: %2").arg(description(), correct);
  if (!file.isReadable() || !file.isWritable()) {
    // A serial line is the group's to use (dialout on Debian): the account joins it.
    const QString group = file.group();
    const QString join = group.isEmpty() || group == QLatin1String("root")
                             ? QString()
                             : QStringLiteral("add this account to the line's group %1 (sudo adduser $USER %1, then log in "
                                              "again), or ")
                                   .arg(group);
    return QStringLiteral("the LIS line %1 cannot be read and written by this account: %2%3").arg(description(), join, correct);
  }
  return {};
}

}  // namespace host
