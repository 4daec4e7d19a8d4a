#pragma once
// A serial device (or the slave side of a pseudo-terminal) in raw 8-bit mode through termios. Given the
// line it had before, it opens only that same device again (LineIdentity).
#include "platform/serial/bytelink.h"
#include "platform/serial/lineidentity.h"
#include "platform/serial/portsettings.h"

#include <optional>

namespace platform::serial {

class TtyLink : public ByteLink {
 public:
  explicit TtyLink(PortSettings settings, std::optional<LineIdentity> earlier = std::nullopt)
      : m_settings(std::move(settings)), m_earlier(earlier) {}
  ~TtyLink() override;
  TtyLink(const TtyLink&) = delete;
  TtyLink& operator=(const TtyLink&) = delete;

  void open() override;
  void close() override;
  bool isOpen() const override { return m_fd >= 0; }
  void readAvailable(QByteArray& into) override;
  void write(const QByteArray& bytes) override;
  void waitReadable(int timeoutMs) override;
  int notifyDescriptor() const override { return m_fd; }
  // The device of the last open that succeeded.
  std::optional<LineIdentity> identity() const { return m_identity; }

 private:
  void configure();
  PortSettings m_settings;
  std::optional<LineIdentity> m_earlier;
  std::optional<LineIdentity> m_identity;
  int m_fd = -1;
};

}  // namespace platform::serial
