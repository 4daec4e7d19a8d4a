/*
 * Opens, configures, reads and writes a serial line through a raw, non-blocking POSIX terminal
 * descriptor. open checks the line's earlier identity twice: once before touching the path and
 * once on the opened descriptor, so a path that now names another device is refused. configure
 * then sets raw mode from PortSettings. readAvailable drains without blocking; on end of file or
 * failure it calls lose, which keeps a pseudo-terminal's descriptor in m_held instead of closing
 * it. That held descriptor is released only by a later successful open or by close.
 */
#include "platform/serial/ttylink.h"

#include "platform/serial/serialerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace platform::serial {

namespace {
// Longest wait for the line to take more bytes before write gives up.
constexpr int kWriteStallMs = 2000;

speed_t speedFor(int32_t baudRate) {
  switch (baudRate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    // Any rate not listed above falls through to B9600.
    default: return B9600;
  }
}

tcflag_t sizeFor(int dataBits) {
  switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // Any other count, 8 included, gives CS8.
    default: return CS8;
  }
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

TtyLink::~TtyLink() { close(); }

void TtyLink::open() {
  // closeOpen leaves m_held alone; a held descriptor is released only once this open succeeds, at
  // the end of the method.
  closeOpen();
  // Nothing is opened where the line cannot be the one it was: opening another program's terminal
  // would already change its settings.
  if (m_earlier) {
    if (const QString refusal = m_earlier->refusalBeforeOpening(m_settings.devicePath(), holdsLine()); !refusal.isEmpty())
      throw SerialError::make(SerialError::OpenFailed, refusal);
  }
  const QByteArray path = m_settings.devicePath().toLocal8Bit();
  // O_NONBLOCK makes reads answer EAGAIN instead of waiting. O_NOCTTY keeps the line from becoming
  // the process's controlling terminal.
  m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    throw SerialError::make(SerialError::OpenFailed,
                            QStringLiteral("Cannot open %1: %2").arg(m_settings.devicePath(), systemText(errno)));
  }
  // A path that opens but is no terminal, such as a plain file, is closed again and refused.
  if (!::isatty(m_fd)) {
    closeOpen();
    throw SerialError::make(SerialError::OpenFailed,
                            QStringLiteral("%1 is not a serial device").arg(m_settings.devicePath()));
  }
  // Any refusal or configuration failure from here on closes the new descriptor before rethrowing,
  // so such a line is never left open.
  try {
    const LineIdentity opened = LineIdentity::of(m_fd);
    if (m_earlier) {
      if (const QString refusal = m_earlier->refusalOf(opened, m_settings.devicePath()); !refusal.isEmpty())
        throw SerialError::make(SerialError::OpenFailed, refusal);
    }
    configure();
    // The identity is recorded only after configuration succeeded.
    m_identity = opened;
  } catch (...) {
    closeOpen();
    throw;
  }
  if (m_held >= 0) ::close(std::exchange(m_held, -1));
}

void TtyLink::configure() {
  termios tio{};
  if (::tcgetattr(m_fd, &tio) != 0) {
    throw SerialError::make(SerialError::OpenFailed, QStringLiteral("Cannot read the line settings: %1")
                                                         .arg(systemText(errno)));
  }
  ::cfmakeraw(&tio);
  // Every framing and hardware flow bit is cleared first, so the bits set below start from a known
  // state. CLOCAL ignores modem lines, and CREAD turns the receiver on.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | sizeFor(m_settings.dataBits());
  // 'N' and any other letter leave parity off. 'M' and 'S' use stick parity through CMSPAR.
  switch (m_settings.parity()) {
    case 'E': tio.c_cflag |= PARENB; break;
    case 'O': tio.c_cflag |= PARENB | PARODD; break;
    case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // PortSettings reads 1.5 stop bits as 2, so only 2 sets CSTOPB.
  if (m_settings.stopBits() == 2) tio.c_cflag |= CSTOPB;
  // Software flow control is off, so every byte value passes through as data.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN 0 a read of an empty line answers 0, which could not be told from a hang-up; with
  // VMIN 1 and a non-blocking descriptor it answers EAGAIN.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = speedFor(m_settings.baudRate());
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  // TCSANOW applies the settings at once, without waiting for pending output to drain.
  if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
    throw SerialError::make(SerialError::OpenFailed, QStringLiteral("Cannot apply the line settings: %1")
                                                         .arg(systemText(errno)));
  }
}

// Closes only the active descriptor; m_held is untouched.
void TtyLink::closeOpen() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// Releases both the active and the held descriptor.
void TtyLink::close() {
  closeOpen();
  if (m_held >= 0) ::close(std::exchange(m_held, -1));
}

// A pseudo-terminal line moves its descriptor to m_held instead of closing it, but only when none
// is held yet; every other case closes it. Either way m_fd ends at -1.
void TtyLink::lose() {
  if (m_identity && m_identity->pseudoTerminal() && m_held < 0) {
    m_held = std::exchange(m_fd, -1);
    return;
  }
  closeOpen();
}

// Reads in 4096-byte chunks until the line answers EAGAIN, so one call takes everything available
// now.
void TtyLink::readAvailable(QByteArray& into) {
  if (m_fd < 0) return;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n > 0) {
      into.append(chunk, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of file or a failure: the device went away (a pseudo-terminal whose other side closed
    // answers EIO). No longer open, it stops a notifier from firing for ever.
    const QString why = n == 0 ? QStringLiteral("the line was hung up") : systemText(errno);
    lose();
    // lose runs before the throw, so the line is already closed when the caller handles
    // ReadFailed.
    throw SerialError::make(SerialError::ReadFailed, QStringLiteral("Reading the line failed: %1").arg(why));
  }
}

void TtyLink::write(const QByteArray& bytes) {
  if (m_fd < 0) throw SerialError::make(SerialError::NotOpen, QStringLiteral("The port is not open"));
  qsizetype done = 0;
  while (done < bytes.size()) {
    // A partial write advances done, and the loop sends the rest.
    const ssize_t n = ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full output buffer waits up to kWriteStallMs for room, then retries; a timeout or a poll
      // error ends in WriteFailed.
      pollfd p{m_fd, POLLOUT, 0};
      if (::poll(&p, 1, kWriteStallMs) > 0) continue;
      throw SerialError::make(SerialError::WriteFailed, QStringLiteral("The line does not take more bytes"));
    }
    throw SerialError::make(SerialError::WriteFailed, QStringLiteral("Writing the line failed: %1")
                                                          .arg(systemText(errno)));
  }
}

// Only waits for input and never reads; the poll result is ignored and callers read afterwards. A
// negative timeout becomes 0, a plain check, instead of poll's unlimited wait.
void TtyLink::waitReadable(int timeoutMs) {
  if (m_fd < 0) return;
  pollfd p{m_fd, POLLIN, 0};
  ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
}

}  // namespace platform::serial
