/*
 * Narrows access to the files and folders the program makes. A group named in the settings is
 * looked up once and kept, with its name, in shared State under a mutex. That group decides the
 * umask and the modes: 0640 and 0750 with a group, 0600 and 0700 without. Narrowing a path or an
 * open descriptor both run narrowTarget through three calls. Problems go to the notice sink, or to
 * the event log when no sink is set. Faults are reported once per process.
 */
#include "platform/core/fileaccess.h"
#include "platform/core/runtimefolder.h"

#include "platform/core/applicationeventlog.h"
#include "platform/core/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Shared by all threads; every read or write goes through the mutex. group stays empty when no
// group is set or it cannot be used.
struct State {
  std::mutex mutex;
  std::optional<gid_t> group;
  QString groupName;
  FileAccess::NoticeSink sink;
  QSet<QString> noted;
};

State& state() {
  static State s;
  return s;
}

enum class Repeat { Once, Always };

// Passes a note on. A fault (a file that cannot be changed) would be met at every open: it is said once
// per process. A narrowing is said each time, as the file was opened up again in between.
void note(const QString& text, Repeat repeat = Repeat::Once) {
  // The sink is copied under the lock and called after it is released.
  FileAccess::NoticeSink sink;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (repeat == Repeat::Once) {
      // The whole text is the key, so one fault on two different paths is reported twice.
      if (s.noted.contains(text)) return;
      s.noted.insert(text);
    }
    sink = s.sink;
  }
  // Outside the lock: a sink that writes a database opens it, and the open narrows that file.
  if (sink)
    sink(text);
  else
    ApplicationEventLog::LogEvent(ApplicationEventLog::Type::Warning, text);
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A name made only of digits is taken as the group id without checking it exists, so "1001" gives
// 1001. An entry that does not fit the buffer makes getgrnam_r fail, and the answer is then no
// group.
std::optional<gid_t> lookUpGroup(const QString& name) {
  bool numeric = false;
  const uint number = name.toUInt(&numeric);
  if (numeric) return static_cast<gid_t>(number);
  const QByteArray native = name.toLocal8Bit();
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrnam_r(native.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return found->gr_gid;
}

// Only the superuser gives a file to a group it is not in.
bool mayGiveFilesTo(gid_t gid) {
  if (::geteuid() == 0 || ::getegid() == gid) return true;
  // A count of 0 asks getgroups only for the number of supplementary groups.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int filled = ::getgroups(count, groups.data());
  for (int i = 0; i < filled; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

// The calls of one narrowing, on a path or on an open descriptor.
struct Target {
  QString name;
  std::function<int(struct stat&)> status;
  std::function<int(mode_t)> changeMode;
  std::function<int(gid_t)> changeGroup;
};

QString readersText(const std::optional<gid_t>& group, const QString& groupName) {
  return group ? QStringLiteral("readable by its owner and the group %1 only").arg(groupName)
               : QStringLiteral("readable by its owner only");
}

// Answers true when the target does not exist or ends up as wanted. It answers false only when the
// status or mode cannot be read or set. A failed group change is reported but does not by itself
// fail.
bool narrowTarget(const Target& target, bool noted) {
  struct stat st {};
  if (target.status(st) != 0) {
    if (errno == ENOENT) return true;
    note(QStringLiteral("cannot check the access to %1: %2").arg(target.name, systemError()));
    return false;
  }
  std::optional<gid_t> group;
  QString groupName;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    group = s.group;
    groupName = s.groupName;
  }
  // When the change of group fails, the group is dropped, so group bits are not granted to the
  // file's old group.
  if (group && st.st_gid != *group && target.changeGroup(*group) != 0) {
    note(QStringLiteral("cannot give %1 to the group %2 (%3): it stays its owner's alone")
             .arg(target.name, groupName, systemError()));
    group.reset();
  }
  const bool folder = S_ISDIR(st.st_mode);
  const mode_t current = st.st_mode & 07777;
  // Only the owner's bits are kept, and read and write (plus search for folders) are added.
  // Example with a group: file 0664 becomes 0640, and folder 0775 becomes 02750.
  const mode_t owner = (current & 0700) | (folder ? 0700 : 0600);
  const mode_t groupBits = group ? (folder ? 0050 : 0040) : 0;
  // The set-group-id bit on a folder makes files created inside take the folder's group.
  const mode_t wanted = owner | groupBits | ((folder && group) ? S_ISGID : 0);
  if (wanted == current) return true;
  if (target.changeMode(wanted) != 0) {
    note(QStringLiteral("cannot narrow the access to %1 (%2): %3")
             .arg(target.name, FileAccess::modeText(current), systemError()));
    return false;
  }
  // Reported only for targets that were there before, and only when bits were taken away. Adding
  // owner bits or the set-group-id bit is not reported.
  if (noted && (current & 0777 & ~wanted) != 0)
    note(QStringLiteral("access to %1 narrowed from %2 to %3: %4")
             .arg(target.name, FileAccess::modeText(current), FileAccess::modeText(wanted), readersText(group, groupName)),
         Repeat::Always);
  return true;
}

}  // namespace

void FileAccess::startProgram() {
  // Before any Qt object asks for it.
  RuntimeFolder::prepare();
  useSettings();
}

void FileAccess::useSettings() {
  // A blank setting means no group.
  const QString named = SettingsStore::value(QString::fromLatin1(kSection), QString::fromLatin1(kGroupKey), QString()).trimmed();
  std::optional<gid_t> group;
  if (!named.isEmpty()) {
    const QString setting = QStringLiteral("%1/%2 in %3").arg(QString::fromLatin1(kSection), QString::fromLatin1(kGroupKey),
                                                             SettingsStore::filePath());
    group = lookUpGroup(named);
    if (!group) {
      note(QStringLiteral("the group \"%1\" named by %2 does not exist: files stay readable by their owner only")
               .arg(named, setting));
    } else if (!mayGiveFilesTo(*group)) {
      note(QStringLiteral("the group \"%1\" named by %2 is not one of this account's groups: files stay readable by "
                          "their owner only")
               .arg(named, setting));
      group.reset();
    }
  }
  {
    // The umask that follows masks group write and all of other with a group, and everything but
    // the owner without one.
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.group = group;
    // The name is stored even when the group was dropped; readersText uses it only while a group
    // is set.
    s.groupName = named;
  }
  ::umask(group ? 027 : 077);
}

std::optional<unsigned> FileAccess::group() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.group) return std::nullopt;
  return static_cast<unsigned>(*s.group);
}

// Reads the shared group under the lock on each call, so it follows the latest useSettings.
unsigned FileAccess::fileMode() { return group() ? 0640 : 0600; }
unsigned FileAccess::folderMode() { return group() ? 0750 : 0700; }

bool FileAccess::makeFolder(const QString& path, WhenThere there) {
  // A blank path answers false without touching the disk.
  if (path.trimmed().isEmpty()) return false;
  const QString folder = QDir::cleanPath(QDir(path).absolutePath());
  // The answer is true even if narrowing the existing folder fails.
  if (QFileInfo(folder).isDir()) {
    if (there == WhenThere::Narrow) narrow(folder);  // one that cannot be changed is noted, and can still be written
    return true;
  }
  QStringList missing;
  // Collects the missing ancestors, outermost first, and stops at the root, whose path() is
  // itself. If /a exists, /a/b/c gives the list ["/a/b", "/a/b/c"].
  for (QString level = folder; !QFileInfo::exists(level); level = QFileInfo(level).path()) {
    missing.prepend(level);
    if (QFileInfo(level).path() == level) break;
  }
  const mode_t mode = folderMode();
  for (const QString& level : missing) {
    // EEXIST is accepted when another process made the level meanwhile. Each made level is then
    // narrowed to set its group and set-group-id bit.
    if (::mkdir(QFile::encodeName(level).constData(), mode) != 0 && errno != EEXIST) return false;
    narrow(level, Found::JustMade);
  }
  // Checks the result instead of trusting the mkdir calls.
  return QFileInfo(folder).isDir();
}

bool FileAccess::narrow(const QString& path, Found found) {
  const QByteArray native = QFile::encodeName(path);
  // The lambdas hold native by reference, which narrowTarget uses only within this call.
  return narrowTarget({path, [&](struct stat& st) { return ::stat(native.constData(), &st); },
                       [&](mode_t mode) { return ::chmod(native.constData(), mode); },
                       [&](gid_t gid) { return ::chown(native.constData(), static_cast<uid_t>(-1), gid); }},
                      found == Found::ThereBefore);
}

// Acts on the open file itself; path serves only in notes.
bool FileAccess::narrow(int fd, const QString& path, Found found) {
  return narrowTarget({path, [&](struct stat& st) { return ::fstat(fd, &st); },
                       [&](mode_t mode) { return ::fchmod(fd, mode); },
                       [&](gid_t gid) { return ::fchown(fd, static_cast<uid_t>(-1), gid); }},
                      found == Found::ThereBefore);
}

// Gives to the group and group bits of from, drops other's bits and always keeps owner read and
// write. Any failing stat or chown falls back to narrow(to).
void FileAccess::copyAccess(const QString& from, const QString& to) {
  struct stat source {};
  struct stat copy {};
  const QByteArray native = QFile::encodeName(to);
  if (::stat(QFile::encodeName(from).constData(), &source) != 0 || ::stat(native.constData(), &copy) != 0 ||
      (copy.st_gid != source.st_gid && ::chown(native.constData(), static_cast<uid_t>(-1), source.st_gid) != 0)) {
    narrow(to);
    return;
  }
  // For example, a source of 0664 gives 0660.
  const mode_t mode = (source.st_mode & 0770) | 0600;
  if (::chmod(native.constData(), mode) != 0) narrow(to);
}

void FileAccess::setNoticeSink(NoticeSink sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

// Four octal digits, zero-padded: 0640 gives "0640", and 02750 gives "2750".
QString FileAccess::modeText(unsigned mode) { return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')); }

}  // namespace platform
