#pragma once
// The link over a TCP connection to the LIS (the same low-level protocol as on the serial line,
// as many LIS interfaces offer it). A connection that drops is made again by the link.
#include "platform/astm/linktransport.h"

#include <QString>
#include <cstdint>

namespace platform::astm {

class TcpTransport : public LinkTransport {
 public:
  TcpTransport(QString host, uint16_t port) : m_host(std::move(host)), m_port(port) {}
  ~TcpTransport() override;
  TcpTransport(const TcpTransport&) = delete;
  TcpTransport& operator=(const TcpTransport&) = delete;

  bool open() override;
  void close() override;
  bool isOpen() const override { return m_fd >= 0; }
  void write(const QByteArray& bytes) override;
  QByteArray read() override;
  void wait(int timeoutMs) override;
  QString lastError() const override { return m_error; }
  QString name() const override { return QStringLiteral("%1:%2").arg(m_host).arg(m_port); }

 private:
  QString m_host;
  uint16_t m_port;
  int m_fd = -1;
  QString m_error;
};

}  // namespace platform::astm
