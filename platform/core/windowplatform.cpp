#include "platform/core/windowplatform.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether a local stream socket answers at `path` (with `abstractName`, in the abstract namespace).
bool socketAnswers(const QByteArray& path, bool abstractName) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstractName ? 1 : 0;
  if (path.isEmpty() || static_cast<size_t>(path.size()) + offset >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, path.constData(), static_cast<size_t>(path.size()));
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + static_cast<size_t>(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return answered;
}

QString xcbUnavailable() {
  const QString display = qEnvironmentVariable("DISPLAY");
  if (display.isEmpty()) return QStringLiteral("no display: DISPLAY is not set (a window needs one, or QT_QPA_PLATFORM=offscreen)");
  // ":N", ":N.S" and "unix:N" are displays of this machine, reached through the X socket of number N.
  static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
  const QRegularExpressionMatch match = local.match(display);
  if (!match.hasMatch()) return QString();  // a remote or unusual display: Qt finds out itself
  const QByteArray socket = QByteArrayLiteral("/tmp/.X11-unix/X") + match.captured(1).toLatin1();
  if (socketAnswers(socket, false) || socketAnswers(socket, true)) return QString();
  return QStringLiteral("the display %1 does not answer (no X server at %2)").arg(display, QString::fromLatin1(socket));
}

QString waylandUnavailable() {
  QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
  if (!name.startsWith(QLatin1Char('/'))) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return QStringLiteral("no Wayland display: XDG_RUNTIME_DIR is not set");
    name = runtime + QLatin1Char('/') + name;
  }
  if (socketAnswers(QFile::encodeName(name), false)) return QString();
  return QStringLiteral("the Wayland display %1 does not answer").arg(name);
}

// "name:options", possibly a list "wayland;xcb" of which Qt takes the first that loads; xcb when unset.
QStringList askedPlatforms() {
  const QStringList platforms = qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts);
  return platforms.isEmpty() ? QStringList{QStringLiteral("xcb")} : platforms;
}

QString platformName(const QString& entry) { return entry.section(QLatin1Char(':'), 0, 0).trimmed(); }

}  // namespace

void WindowPlatform::fallBackToOffscreen() {
  QStringList platforms = askedPlatforms();
  for (const QString& entry : platforms)
    if (platformName(entry) == QLatin1String("offscreen")) return;
  platforms << QStringLiteral("offscreen");
  qputenv("QT_QPA_PLATFORM", platforms.join(QLatin1Char(';')).toLocal8Bit());
}

QString WindowPlatform::fellBack(const QString& taken) {
  // Another entry of a list taken ("wayland;xcb") is a window system all the same; offscreen is none.
  const QString asked = platformName(askedPlatforms().constFirst());
  if (taken != QLatin1String("offscreen") || asked == taken) return QString();
  if (asked == QLatin1String("xcb"))
    return QStringLiteral("the display %1 did not accept the connection").arg(qEnvironmentVariable("DISPLAY"));
  return QStringLiteral("the window system %1 could not be used").arg(asked);
}

QString WindowPlatform::unavailable() {
  QStringList reasons;
  for (const QString& entry : askedPlatforms()) {
    const QString platform = platformName(entry);
    QString why;
    if (platform == QLatin1String("xcb")) why = xcbUnavailable();
    else if (platform.startsWith(QLatin1String("wayland"))) why = waylandUnavailable();
    if (why.isEmpty()) return QString();
    reasons << why;
  }
  return reasons.join(QStringLiteral("; "));
}

}  // namespace platform
