#pragma once
// Who holds a lock (flock, or fcntl on a byte) on a file or folder, as far as the system tells: /proc/locks gives the
// process that took it, the process's status and command line its account and command. Said where a
// lock refuses a program, so that the person learns what holds the folder (a host, a backup run, or a
// process of another account holding it for its own reasons) rather than a guess.
#include <QString>

namespace platform {

class LockHolder {
 public:
  // "process 1234 of the account lab (vl-backup --run)"; "a process the system does not name" when no
  // flock on the path is listed (another mount namespace, a lock taken another way).
  static QString of(const QString& path);
  // The process id that holds a flock on the path, 0 when none is listed.
  static qint64 processOf(const QString& path);
  // The process id that holds a write lock (fcntl) over the byte at `offset` of the file, 0 when none is
  // listed.
  static qint64 writerOfByte(const QString& path, qint64 offset);
  // The process in the words of of(): "process 1234 of the account lab (vl-backup --run)".
  static QString process(qint64 pid);
};

}  // namespace platform
