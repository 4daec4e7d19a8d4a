#pragma once
// Copies bytes of one file into a new file at the speed of the file system: the kernel copies them
// (copy_file_range, no pass through this process's memory), or, where the file systems refuse that,
// a plain read and write. The new file gets the access of the file it copies and is synced before
// the copy counts as done.
#include "platform/core/error.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace platform::db {

class FileCopy {
 public:
  enum class Method { Kernel, ReadWrite };
  // Bytes copied so far and the bytes to copy.
  using Progress = std::function<void(int64_t done, int64_t total)>;

  // Copies the first `bytes` of the file open on `sourceFd` (read at explicit offsets: the
  // descriptor's position is not used or moved, and the descriptor is not closed) into a new file
  // `destination`, replacing a leftover, and syncs it. Kernel falls back to ReadWrite by itself when
  // the file systems refuse. A source shorter than `bytes`, or a failure to write or sync, raises an
  // engine I/O error naming the file; the destination is then removed.
  static void copy(int sourceFd, const QString& source, const QString& destination, int64_t bytes,
                   const Progress& progress = {}, Method method = Method::Kernel);
  // The whole file at `source`, through a descriptor of its own (for files no lock is held on).
  static void copy(const QString& source, const QString& destination, const Progress& progress = {},
                   Method method = Method::Kernel);

  // The I/O error raised for a file that could not be handled: the reason from errno.
  static platform::Error fileError(const QString& what, const QString& path);
};

}  // namespace platform::db
