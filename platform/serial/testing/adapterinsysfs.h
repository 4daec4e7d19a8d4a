#pragma once
// A USB serial adapter as the kernel lists it, laid out in a folder that stands for /sys (the folder
// UsbAdapter::kSystemFolderVariable names): the node of a character device (a pseudo-terminal standing in
// for the adapter's tty) links to its place under a USB device with a vendor, product and serial number.
// Another adapter of the same kind given that node is the same tree with another serial number; an
// adapter plugged into another USB socket is a tree of its own; the same adapter back as another tty is
// another node under its tree.
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform::serial::testing {

class AdapterInSysfs {
 public:
  // Lays out the adapter of the device `devicePath` names, plugged into the USB socket `socket` (laidOut()
  // says whether it could).
  AdapterInSysfs(const QString& systemFolder, const QString& devicePath, const QString& serialNumber,
                 const QString& socket = QStringLiteral("1-2"))
      : m_systemFolder(systemFolder),
        m_socket(socket),
        m_usbDevice(systemFolder + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/") + socket) {
    m_laidOut = addTty(devicePath, QStringLiteral("ttyUSB0")) && write(QStringLiteral("idVendor"), QStringLiteral("0403")) &&
                write(QStringLiteral("idProduct"), QStringLiteral("6001")) && plugIn(serialNumber);
  }

  bool laidOut() const { return m_laidOut; }
  // The adapter at the node from now on is the one of this serial number.
  bool plugIn(const QString& serialNumber) { return write(QStringLiteral("serial"), serialNumber); }
  // The adapter is now also the device `devicePath` names, as the kernel's tty `name` (an adapter plugged
  // back while its old node was still held).
  bool addTty(const QString& devicePath, const QString& name) const {
    struct stat status {};
    if (::stat(QFile::encodeName(devicePath).constData(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    const QString tty = QStringLiteral("%1/%2:1.0/%3/tty/%3").arg(m_usbDevice, m_socket, name);
    const QString nodes = m_systemFolder + QStringLiteral("/dev/char");
    return QDir().mkpath(tty) && QDir().mkpath(nodes) &&
           QFile::link(tty, QStringLiteral("%1/%2:%3").arg(nodes).arg(major(status.st_rdev)).arg(minor(status.st_rdev)));
  }

 private:
  bool write(const QString& attribute, const QString& value) const {
    QFile file(m_usbDevice + QLatin1Char('/') + attribute);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write((value + QLatin1Char('\n')).toLatin1()) > 0;
  }

  QString m_systemFolder;
  QString m_socket;
  QString m_usbDevice;
  bool m_laidOut = false;
};

}  // namespace platform::serial::testing
