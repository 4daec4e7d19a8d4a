#pragma once
// The file descriptors this process already holds. Locks on a file (the engine's) belong to the
// process and are all dropped when the process closes any descriptor of that file, so code that
// must read a file the engine has open borrows one of the engine's descriptors instead of opening
// and closing one of its own.
#include <QString>

namespace platform::db {

class ProcessDescriptors {
 public:
  // A descriptor of this process open for reading on the file at `path` (the same file, not merely
  // the same name), or -1 when there is none. The descriptor stays its owner's: never close it, and
  // use it only while the owner keeps it open (the engine keeps a database's open while a
  // connection to it is).
  static int readableOn(const QString& path);
  // The same for a descriptor open for writing.
  static int writableOn(const QString& path);

 private:
  static int heldOn(const QString& path, bool forWriting);
};

}  // namespace platform::db
