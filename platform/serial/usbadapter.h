#pragma once
// The USB adapter a serial device belongs to, as the kernel lists it: the USB device above the device's
// node in sysfs (/sys/dev/char/MAJOR:MINOR), with its vendor, product and serial number. A device of no
// USB adapter, or of one that tells no serial number, has none: the kernel cannot tell that adapter from
// another of its kind.
#include <QString>
#include <optional>
#include <utility>
#include <sys/types.h>

namespace platform::serial {

class UsbAdapter {
 public:
  // Names the folder that stands for /sys (a test lays out a tree of its own there).
  static constexpr const char* kSystemFolderVariable = "VL_SYSFS_ROOT";

  // The adapter of the character device `device`, where sysfs tells its serial number.
  static std::optional<UsbAdapter> of(dev_t device);
  UsbAdapter(QString vendor, QString product, QString serialNumber)
      : m_vendor(std::move(vendor)), m_product(std::move(product)), m_serialNumber(std::move(serialNumber)) {}

  // "USB adapter 0403:6001 serial A10KZ3F1".
  QString text() const;
  bool operator==(const UsbAdapter& other) const = default;

 private:
  QString m_vendor;
  QString m_product;
  QString m_serialNumber;
};

}  // namespace platform::serial
