#pragma once
// Which device an open serial line is: its device number, whether it is a pseudo-terminal, and the USB
// adapter the kernel says it belongs to. What makes a line opened again by its path the same line depends
// on the path the lab named:
// - A name udev gives an adapter by what it is or where it is plugged in (/dev/serial/by-id/...,
//   /dev/serial/by-path/...) is the adapter: that name back is the same line, whatever kernel node it
//   points to now (an adapter plugged back often gets another one while the old node is still held).
// - A kernel node (/dev/ttyUSB0, /dev/ttyS0, a link of the lab's own) is, where the kernel tells the
//   serial numbers of the adapter it was and of the one it is now, the same line as the same adapter,
//   whatever device it is now (udev may point a lab's link at the adapter's new node), and never as another
//   adapter, also at the same node (another adapter plugged in meanwhile may be given it). Where the kernel
//   tells no serial number, it is the same line only as the same device. A pseudo-terminal's number is given to the next terminal
//   made once both its sides are closed, so a pseudo-terminal once closed is never opened again by its
//   name; one whose descriptor was kept open since it hung up keeps its number: the same number at its
//   path is that terminal again.
#include "platform/serial/usbadapter.h"

#include <QString>
#include <optional>
#include <sys/types.h>

namespace platform::serial {

class LineIdentity {
 public:
  // The device the descriptor is open on; raises platform::Error when it cannot be read.
  static LineIdentity of(int fd);
  LineIdentity(dev_t device, bool pseudoTerminal, std::optional<UsbAdapter> adapter = std::nullopt)
      : m_device(device), m_pseudoTerminal(pseudoTerminal), m_adapter(std::move(adapter)) {}

  dev_t device() const { return m_device; }
  bool pseudoTerminal() const { return m_pseudoTerminal; }
  const std::optional<UsbAdapter>& adapter() const { return m_adapter; }
  // "device 188,0", "device 188,0 (USB adapter 0403:6001 serial A10KZ3F1)" or "pseudo-terminal 136,5".
  QString text() const;
  bool operator==(const LineIdentity& other) const = default;

  // Whether `path` is an adapter's own name (in a folder serial/by-id or serial/by-path), which is the
  // line whatever device it points to.
  static bool namesTheAdapter(const QString& path);

  // The device `path` names now, without opening it; none when it names no character device (not
  // there, or not a device: opening it says why).
  static std::optional<LineIdentity> atPath(const QString& path);
  // Why a line that was this one may not be opened again at `path` (before it is opened): the path, a
  // kernel node, names another device or adapter now, or this was a pseudo-terminal whose descriptor was
  // not kept open (`stillHeld`) since; empty otherwise.
  QString refusalBeforeOpening(const QString& path, bool stillHeld = false) const;
  // Why `now`, what `path` opened, is not this line; empty when it is the same line.
  QString refusalOf(const LineIdentity& now, const QString& path) const;

 private:
  dev_t m_device;
  bool m_pseudoTerminal;
  std::optional<UsbAdapter> m_adapter;
};

}  // namespace platform::serial
