#include "platform/serial/usbadapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/sysmacros.h>

namespace platform::serial {

namespace {
// The first line of a sysfs attribute; empty when it cannot be read.
QString attribute(const QDir& folder, const char* name) {
  QFile file(folder.filePath(QLatin1String(name)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(file.readLine(256)).trimmed();
}

QString systemFolder() {
  const QString named = qEnvironmentVariable(UsbAdapter::kSystemFolderVariable);
  return named.isEmpty() ? QStringLiteral("/sys") : named;
}
}  // namespace

std::optional<UsbAdapter> UsbAdapter::of(dev_t device) {
  const QString root = QFileInfo(systemFolder()).canonicalFilePath();
  if (root.isEmpty()) return std::nullopt;
  // The device's node links to its place in the device tree; the USB device is the first folder above
  // it that has a vendor id (the interface and the tty below it have none).
  const QString node = QFileInfo(QStringLiteral("%1/dev/char/%2:%3").arg(root).arg(major(device)).arg(minor(device)))
                           .canonicalFilePath();
  if (node.isEmpty()) return std::nullopt;
  for (QDir folder(node); folder.absolutePath().startsWith(root + QLatin1Char('/')); folder.setPath(QFileInfo(folder.absolutePath()).path())) {
    const QString vendor = attribute(folder, "idVendor");
    if (vendor.isEmpty()) continue;
    const QString serialNumber = attribute(folder, "serial");
    if (serialNumber.isEmpty()) return std::nullopt;
    return UsbAdapter(vendor, attribute(folder, "idProduct"), serialNumber);
  }
  return std::nullopt;
}

QString UsbAdapter::text() const {
  return QStringLiteral("USB adapter %1:%2 serial %3").arg(m_vendor, m_product, m_serialNumber);
}

}  // namespace platform::serial
