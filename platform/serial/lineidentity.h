#pragma once
// Which device an open serial line is: its device number, and whether it is a pseudo-terminal. A line
// opened again by its path is the same line only when it is the same device: the path may name another
// one by then (a link the lab pointed elsewhere, another adapter given that node), and a
// pseudo-terminal's number is given to the next terminal made once both its sides are closed, so a
// pseudo-terminal once closed is never opened again by its name. One whose descriptor was kept open since
// it hung up keeps its number: the same number at its path is that terminal again.
#include <QString>
#include <optional>
#include <sys/types.h>

namespace platform::serial {

class LineIdentity {
 public:
  // The device the descriptor is open on; raises platform::Error when it cannot be read.
  static LineIdentity of(int fd);
  LineIdentity(dev_t device, bool pseudoTerminal) : m_device(device), m_pseudoTerminal(pseudoTerminal) {}

  dev_t device() const { return m_device; }
  bool pseudoTerminal() const { return m_pseudoTerminal; }
  // "device 188,0" or "pseudo-terminal 136,5".
  QString text() const;
  bool operator==(const LineIdentity& other) const = default;

  // The device `path` names now, without opening it; none when it names no character device (not
  // there, or not a device: opening it says why).
  static std::optional<LineIdentity> atPath(const QString& path);
  // Why a line that was this one may not be opened again at `path` (before it is opened): the path
  // names another device now, or this was a pseudo-terminal whose descriptor was not kept open
  // (`stillHeld`) since; empty otherwise.
  QString refusalBeforeOpening(const QString& path, bool stillHeld = false) const;
  // Why `now`, what `path` opened, is not this line; empty when it is the same device.
  QString refusalOf(const LineIdentity& now, const QString& path) const;

 private:
  dev_t m_device;
  bool m_pseudoTerminal;
};

}  // namespace platform::serial
