#pragma once
// Helpers of the tests of who may read what the programs write: the mode and group of a path, a
// group other than the process's own that this account may give files to, and a scope that starts
// from the widespread umask 022 and collects the access notes.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/core/fileaccess.h"

namespace platform::testing {

struct Access {
  bool exists = false;
  unsigned mode = 0;  // permission bits with the set-group-ID bit
  unsigned gid = 0;
};

inline Access accessOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {true, static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_gid)};
}

// A group other than the effective one: one of the process's supplementary groups, or for the
// superuser any group of the system (or a number no group has, which it may give files to as well).
inline std::optional<unsigned> otherGroup() {
  const gid_t own = ::getegid();
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<size_t>(count > 0 ? count : 0));
  const int filled = count > 0 ? ::getgroups(count, groups.data()) : 0;
  for (int i = 0; i < filled; ++i)
    if (groups[static_cast<size_t>(i)] != own) return groups[static_cast<size_t>(i)];
  if (::geteuid() != 0) return std::nullopt;
  for (const char* name : {"adm", "users", "daemon", "staff", "nogroup"})
    if (const group* entry = ::getgrnam(name); entry && entry->gr_gid != own) return entry->gr_gid;
  return own + 4242;
}

// A member of the group `gid` that is not the owner (the account nobody, with that group alone) reads
// `database` as a person of the lab would, with `sqlite3 -readonly`: answers what it printed, the
// engine's complaint included. Empty when no such reader can be played (not root, no sqlite3 or setpriv).
inline QString readAsMember(const QString& database, unsigned gid, const QString& sql) {
  const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (::geteuid() != 0 || sqlite.isEmpty() || setpriv.isEmpty()) return QString();
  QProcess reader;
  reader.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"),
                         sqlite, QStringLiteral("-readonly"), database, sql});
  if (!reader.waitForFinished(60000)) return QStringLiteral("(did not end)");
  return QString::fromUtf8(reader.readAllStandardOutput() + reader.readAllStandardError()).trimmed();
}
inline bool canReadAsMember() {
  return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

// Starts with umask 022 and the notes collected; restores umask, sink and rule afterwards.
class AccessRuleScope {
 public:
  AccessRuleScope() : m_umask(::umask(022)) {
    FileAccess::setNoticeSink([this](const QString& text) { notes << text; });
  }
  ~AccessRuleScope() {
    FileAccess::setNoticeSink({});
    ::umask(m_umask);
  }
  AccessRuleScope(const AccessRuleScope&) = delete;
  AccessRuleScope& operator=(const AccessRuleScope&) = delete;

  QStringList notes;

 private:
  mode_t m_umask;
};

}  // namespace platform::testing
