/*
 * Opens a pseudo-terminal pair, keeps the slave side open and raw, and makes the master
 * non-blocking so readAvailable drains without waiting; waitReadable and readExactly add timed
 * waits on top of it. Each failing system call raises an open-failed serial error carrying the
 * errno text.
 */
#include "platform/serial/pseudoterminal.h"

#include "platform/serial/serialerror.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serial {

namespace {
[[noreturn]] void fail(const char* what) {
  throw SerialError::make(SerialError::OpenFailed,
                          QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
}

void makeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) fail("tcgetattr");
  ::cfmakeraw(&tio);
  // VMIN and VTIME of zero make a read on the slave return at once with what is there, even
  // nothing.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) fail("tcsetattr");
}
}  // namespace

PseudoTerminal::PseudoTerminal() {
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0) fail("posix_openpt");
  // On failure the master is closed before raising, since the destructor does not run for a
  // constructor that throws.
  if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
    ::close(m_master);
    fail("unlockpt");
  }
  char name[128] = {};
  if (::ptsname_r(m_master, name, sizeof name) != 0) {
    ::close(m_master);
    fail("ptsname_r");
  }
  m_slavePath = QString::fromLocal8Bit(name);
  m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_slave < 0) {
    ::close(m_master);
    fail("open slave");
  }
  makeRaw(m_slave);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  if (m_slave >= 0) ::close(m_slave);
  if (m_master >= 0) ::close(m_master);
}

void PseudoTerminal::write(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0) {
      done += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{m_master, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      fail("write");
    }
  }
}

void PseudoTerminal::hangUpSlave() {
  const QByteArray name = m_slavePath.toLocal8Bit();
  const int slave = ::open(name.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) fail("open slave");
  const bool hungUp = ::ioctl(slave, TIOCVHANGUP) == 0;
  // errno is saved across close so that the raised error tells why the hang-up failed.
  const int error = errno;
  ::close(slave);
  errno = error;
  if (!hungUp) fail("hang up the slave side (TIOCVHANGUP)");
  // Its own descriptor was hung up too: the slave side is kept open and raw again.
  ::close(m_slave);
  m_slave = ::open(name.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_slave < 0) fail("open slave");
  makeRaw(m_slave);
}

void PseudoTerminal::hangUp() {
  if (m_master >= 0) ::close(m_master);
  m_master = -1;
}

QByteArray PseudoTerminal::readAvailable() {
  QByteArray out;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(m_master, chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

bool PseudoTerminal::waitReadable(int timeoutMs) {
  pollfd p{m_master, POLLIN, 0};
  // A negative timeout polls once without waiting.
  return ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0 && (p.revents & POLLIN);
}

QByteArray PseudoTerminal::readExactly(qsizetype count, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  QByteArray out;
  while (out.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Stops at the deadline with what was collected, which may be fewer than count bytes.
    if (left <= 0) break;
    if (waitReadable(static_cast<int>(left))) out.append(readAvailable());
  }
  return out;
}

}  // namespace platform::serial
