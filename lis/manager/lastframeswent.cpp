#include "lis/manager/lastframeswent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace hostlink {

LastFramesWent::LastFramesWent(const QString& databasePath) {
  const QFileInfo database(databasePath);
  m_path = database.dir().filePath(database.completeBaseName() + QStringLiteral("-LISFramesWent.txt"));
}

bool LastFramesWent::add(const QList<int32_t>& ids) {
  if (ids.isEmpty()) return true;
  std::lock_guard lock(m_mutex);
  QSet<int32_t> held;
  // A file that cannot be read is replaced: what it held is sent again after a stop.
  if (!readLocked(held, nullptr)) held.clear();
  for (const int32_t id : ids) held.insert(id);
  return writeLocked(held);
}

bool LastFramesWent::forget(const QList<int32_t>& ids) {
  if (ids.isEmpty()) return true;
  std::lock_guard lock(m_mutex);
  QSet<int32_t> held;
  // A file that cannot be read could name them: it goes (what it held is sent again after a stop).
  if (!readLocked(held, nullptr)) return writeLocked({});
  bool changed = false;
  for (const int32_t id : ids) changed = held.remove(id) || changed;
  return !changed || writeLocked(held);
}

bool LastFramesWent::read(QSet<int32_t>& ids, QString* why) const {
  std::lock_guard lock(m_mutex);
  return readLocked(ids, why);
}

bool LastFramesWent::clear() {
  std::lock_guard lock(m_mutex);
  return writeLocked({});
}

bool LastFramesWent::readLocked(QSet<int32_t>& ids, QString* why) const {
  ids.clear();
  QFile file(m_path);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (why) *why = file.errorString();
    return false;
  }
  // Only whole lines count: a write cut short by a kill could leave the start of a number.
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    bool ok = false;
    const int id = line.trimmed().toInt(&ok);
    if (ok) ids.insert(id);
  }
  return true;
}

bool LastFramesWent::writeLocked(const QSet<int32_t>& ids) {
  const QByteArray name = QFile::encodeName(m_path);
  if (ids.isEmpty()) return ::unlink(name.constData()) == 0 || errno == ENOENT;
  std::vector<int32_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  QByteArray text;
  for (const int32_t id : sorted) text += QByteArray::number(id) + '\n';
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  qsizetype done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  const bool closed = ::close(fd) == 0;
  return done == text.size() && closed;
}

}  // namespace hostlink
