/*
 * Writes the link log. setPath opens or closes an append-only file descriptor. frame and event
 * each build one line and hand it to writeLine, which puts the local time to the millisecond in
 * front and writes the line as UTF-8. Each public call takes m_mutex, and nothing is written while
 * no file is open. Frames go through maskPassword first, with continuation state kept per
 * direction, so a password split over frames is masked in each of them.
 */
#include "platform/astm/linklog.h"

#include "platform/astm/linktext.h"
#include "platform/astm/recordtype.h"
#include "platform/core/fileaccess.h"

#include <QDateTime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::astm {

namespace {
// The same three characters whatever the password, so the log shows neither its text nor its
// length.
const QByteArray kMask = "***";
}

LinkLog::~LinkLog() {
  if (m_fd >= 0) ::close(m_fd);
}

bool LinkLog::setPath(const QString& path) {
  std::lock_guard lock(m_mutex);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_path.clear();
  if (path.isEmpty()) return true;
  const QByteArray native = path.toLocal8Bit();
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, platform::FileAccess::fileMode());
  if (fd < 0) return false;
  platform::FileAccess::narrow(fd, path);  // a file that was there before may have been wider open
  m_fd = fd;
  m_path = path;
  return true;
}

QString LinkLog::path() const {
  std::lock_guard lock(m_mutex);
  return m_path;
}

void LinkLog::setControlCharacters(const ControlCharacters& cc) {
  std::lock_guard lock(m_mutex);
  m_cc = cc;
}

// Example for STX 1 H|\^&||pw|: field is '|' at index 3, and the two searches land on the
// delimiters at 7 and 8, so start is 9. The text pw, up to the '|' at 11, becomes ***.
QByteArray LinkLog::maskPassword(const QByteArray& bytes, const ControlCharacters& cc, bool& continuing, char& field) {
  // A frame's text starts after STX and the frame number.
  if (bytes.size() < 3 || bytes[0] != cc.stx) return bytes;
  const auto textEnd = [&](qsizetype from) {
    for (qsizetype i = from; i < bytes.size(); ++i)
      if (bytes[i] == cc.etx || bytes[i] == cc.etb || bytes[i] == cc.cr) return i;
    return bytes.size();
  };
  qsizetype start = -1;
  if (continuing) {
    start = 2;
  } else if (recordTypeOf(bytes.mid(2, 1)) == 'H' && bytes.size() > 3) {
    field = bytes[3];
    // The password is the fourth field: after the third field delimiter.
    qsizetype at = 3;
    for (int n = 1; n < 3 && at >= 0; ++n) at = bytes.indexOf(field, at + 1);
    if (at < 0 || at >= textEnd(3)) return bytes;
    start = at + 1;
  } else {
    return bytes;
  }
  const qsizetype end = textEnd(start);
  qsizetype stop = bytes.indexOf(field, start);
  // When no delimiter comes before the text's end, the password runs to that end. An ETB there, or
  // no terminator at all in these bytes, leaves it open for the next frame of the same direction.
  continuing = stop < 0 || stop > end;
  if (continuing) {
    stop = end;
    // An ETX or CR ends the record, so the password cannot go on.
    if (end < bytes.size() && bytes[end] != cc.etb) continuing = false;
  }
  if (stop == start && !continuing) return bytes;  // no password given
  QByteArray out = bytes;
  out.replace(start, stop - start, kMask);
  return out;
}

void LinkLog::frame(bool outgoing, const QByteArray& bytes, const QString& comment) {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0) return;
  // Each direction keeps its own continuation state and delimiter (index 1 outgoing, 0 incoming),
  // since frames of the two directions reach the log between each other.
  const int d = outgoing ? 1 : 0;
  const QByteArray shown = maskPassword(bytes, m_cc, m_continuing[d], m_field[d]);
  QString line = outgoing ? QStringLiteral("out ") : QStringLiteral("in  ");
  line += LinkText::readable(shown);
  if (!comment.isEmpty()) line += (bytes.isEmpty() ? QString() : QStringLiteral("  ")) + QStringLiteral("(") + comment + QStringLiteral(")");
  writeLine(line);
}

void LinkLog::event(const QString& text) {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0) return;
  writeLine(QStringLiteral("--- ") + text);
}

// Callers hold m_mutex and have checked that the file is open. A partial write is continued from
// where it stopped.
void LinkLog::writeLine(const QString& text) {
  const QByteArray line =
      (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + text + QLatin1Char('\n'))
          .toUtf8();
  qsizetype done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(m_fd, line.constData() + done, static_cast<size_t>(line.size() - done));
    if (n <= 0) return;  // a full disk must not stop the line
    done += n;
  }
}

}  // namespace platform::astm
