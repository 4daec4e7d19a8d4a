#pragma once
// A serial device (or the slave side of a pseudo-terminal) in raw 8-bit mode through termios. Given the
// line it had before, it opens only that same device again (LineIdentity).
#include "platform/serial/bytelink.h"
#include "platform/serial/lineidentity.h"
#include "platform/serial/portsettings.h"

#include <optional>
#include <utility>

namespace platform::serial {

class TtyLink : public ByteLink {
 public:
  // `held`: the descriptor of this path's pseudo-terminal that hung up, kept open since by the link
  // before this one (releaseHeld); this link owns it.
  explicit TtyLink(PortSettings settings, std::optional<LineIdentity> earlier = std::nullopt, int held = -1)
      : m_settings(std::move(settings)), m_earlier(earlier), m_held(held) {}
  ~TtyLink() override;
  TtyLink(const TtyLink&) = delete;
  TtyLink& operator=(const TtyLink&) = delete;

  // Opened again as the line it was, a held pseudo-terminal's descriptor is closed.
  void open() override;
  void close() override;
  bool isOpen() const override { return m_fd >= 0; }
  // A line that hangs up or fails is no longer open; a pseudo-terminal's descriptor is kept (held) so
  // that its number cannot pass to another terminal: the same number at its path is that terminal again.
  // A device's is closed: held, it would keep its number from the device plugged back.
  void readAvailable(QByteArray& into) override;
  void write(const QByteArray& bytes) override;
  void waitReadable(int timeoutMs) override;
  int notifyDescriptor() const override { return m_fd; }
  // The device of the last open that succeeded.
  std::optional<LineIdentity> identity() const { return m_identity; }
  // Hands the held descriptor (or -1) to the caller, for the link that opens the path again.
  int releaseHeld() { return std::exchange(m_held, -1); }
  bool holdsLine() const { return m_held >= 0; }

 private:
  void configure();
  // Closes the open descriptor, not the held one.
  void closeOpen();
  // The line hung up or failed.
  void lose();
  PortSettings m_settings;
  std::optional<LineIdentity> m_earlier;
  std::optional<LineIdentity> m_identity;
  int m_fd = -1;
  int m_held = -1;
};

}  // namespace platform::serial
