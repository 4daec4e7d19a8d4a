#pragma once
// A small file system of its own for tests of a full disk: a tmpfs of the given size mounted on a new
// temporary folder, unmounted and removed again at the end. Mounting needs the right to mount (root
// in most containers); without it `mounted()` is false and `reason()` says why.
#include <QString>
#include <QTemporaryDir>

namespace platform::db::testing {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(qint64 bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return m_mounted; }
  const QString& reason() const { return m_reason; }
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

  // Writes a filler file until the file system refuses (ENOSPC); answers the bytes written.
  qint64 fill(const QString& name = QStringLiteral("filler"));

 private:
  QTemporaryDir m_dir;
  bool m_mounted = false;
  QString m_reason;
};

}  // namespace platform::db::testing
