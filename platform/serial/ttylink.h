#pragma once
// A serial device (or the slave side of a pseudo-terminal) in raw 8-bit mode through termios.
#include "platform/serial/bytelink.h"
#include "platform/serial/portsettings.h"

namespace platform::serial {

class TtyLink : public ByteLink {
 public:
  explicit TtyLink(PortSettings settings) : m_settings(std::move(settings)) {}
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

 private:
  void configure();
  PortSettings m_settings;
  int m_fd = -1;
};

}  // namespace platform::serial
