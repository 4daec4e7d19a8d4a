#include "platform/db/walsidefiles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>

namespace platform::db {

namespace {

using MapCall = void* (*)(void*, size_t, int, int, int, off_t);

// The engine's own mmap, which the installed one calls once the blocks are there.
std::atomic<MapCall> engineMap{nullptr};

// The engine maps the index shared and writable; it maps nothing else so (a database file, when it is
// mapped at all, is mapped for reading). Holes of the range get blocks, bytes already there stay as
// they are (another process may be using them), and the file keeps its size. A file system that
// cannot allocate ahead (EOPNOTSUPP) allocates as pages are written, as before.
void* mapWithBlocks(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  if ((protection & PROT_WRITE) && (flags & MAP_SHARED) && fd >= 0) {
    int rc;
    do {
      rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, off_t(length));
    } while (rc != 0 && errno == EINTR);
    // errno stays ENOSPC or EDQUOT: the engine reports it as the connection's system error.
    if (rc != 0 && (errno == ENOSPC || errno == EDQUOT)) return MAP_FAILED;
  }
  return engineMap.load()(address, length, protection, flags, fd, offset);
}

}  // namespace

bool WalSideFiles::allocateIndexBeforeMapping() {
  static const bool installed = [] {
    // Every file system of the engine's unix layer (the default and the ones named after it) shares
    // one table of system calls, so setting it on the default covers them all.
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return false;
    const auto current = reinterpret_cast<MapCall>(vfs->xGetSystemCall(vfs, "mmap"));
    if (!current) return false;
    engineMap.store(current);
    return vfs->xSetSystemCall(vfs, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(&mapWithBlocks)) == SQLITE_OK;
  }();
  return installed;
}

}  // namespace platform::db
