/*
 * Connects to the LIS over a non-blocking TCP socket, trying each address the host resolves to
 * until one connects within five seconds. Writes loop until every byte is sent and wait up to five
 * seconds whenever the socket is full. Reads drain what has arrived without blocking. wait polls
 * for input, or sleeps when not connected. A failed read or write closes the socket and leaves its
 * reason in m_error; a failed write also throws LineDown.
 */
#include "platform/astm/tcptransport.h"

#include "platform/astm/astmerror.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform::astm {

namespace {
constexpr int kConnectTimeoutMs = 5000;
constexpr int kWriteStallMs = 5000;
QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

TcpTransport::~TcpTransport() { close(); }

bool TcpTransport::open() {
  if (m_fd >= 0) return true;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const QByteArray host = m_host.toLocal8Bit();
  const QByteArray port = QByteArray::number(m_port);
  if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0) {
    m_error = QStringLiteral("cannot find %1: %2").arg(m_host, QString::fromLocal8Bit(::gai_strerror(rc)));
    return false;
  }
  // The loop stops at the first address that connects; m_error keeps only the last failure's text.
  for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    // A non-blocking connect returns EINPROGRESS: the socket becoming writable within the timeout
    // marks completion and SO_ERROR gives its outcome, while ETIMEDOUT stands when poll times out
    // or fails.
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = ETIMEDOUT;
      if (::poll(&p, 1, kConnectTimeoutMs) > 0) {
        socklen_t len = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
      }
      rc = error == 0 ? 0 : -1;
      errno = error;
    }
    if (rc != 0) {
      m_error = QStringLiteral("cannot connect to %1: %2").arg(name(), systemText(errno));
      ::close(fd);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // an ACK must not wait for company
    m_fd = fd;
  }
  ::freeaddrinfo(found);
  return m_fd >= 0;
}

void TcpTransport::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void TcpTransport::write(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    if (m_fd < 0) throw AstmError::make(AstmError::LineDown, QStringLiteral("ASTMLink"), QStringLiteral("not connected"));
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE, so the failure comes back as
    // an error instead.
    const ssize_t n = ::send(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{m_fd, POLLOUT, 0};
      // A poll that times out or fails falls through to close the socket and throw.
      if (::poll(&p, 1, kWriteStallMs) > 0) continue;
    }
    m_error = QStringLiteral("writing to %1 failed: %2").arg(name(), systemText(errno));
    close();
    throw AstmError::make(AstmError::LineDown, QStringLiteral("ASTMLink"), m_error);
  }
}

QByteArray TcpTransport::read() {
  QByteArray out;
  char chunk[4096];
  while (m_fd >= 0) {
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      out.append(chunk, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the buffer is drained for now. n == 0 or any other error closes the socket,
    // which ends the loop and still returns the bytes already read.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    m_error = n == 0 ? QStringLiteral("%1 closed the connection").arg(name())
                     : QStringLiteral("reading from %1 failed: %2").arg(name(), systemText(errno));
    close();
  }
  return out;
}

void TcpTransport::wait(int timeoutMs) {
  if (m_fd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return;
  }
  pollfd p{m_fd, POLLIN, 0};
  ::poll(&p, 1, timeoutMs);
}

}  // namespace platform::astm
