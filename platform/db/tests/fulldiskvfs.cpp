/*
 * A SQLite file system for tests that passes every file operation on to the engine's default file
 * system, except that writes can be made to fail or report a full disk, syncs can be held, and
 * memory-mapped reads are refused. The constructor copies the default file system, replaces its
 * open with shimOpen and registers the copy as the new default. Each opened file is a ShimFile
 * whose real file sits in the bytes right after it, and kMethods forwards each call to that real
 * file. All switches live in file-scope globals shared by every connection and thread, so only one
 * instance may exist at a time. The destructor releases held syncs, restores the previous default
 * and resets the switches.
 */
#include "platform/db/tests/fulldiskvfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platform::db::testing {

namespace {

// Once set, whether by setFull or by the write count running out, this stays true until setFull,
// fillAfterWrites, the constructor or the destructor clears it.
bool g_full = false;
// Counts writes still allowed. After fillAfterWrites(2), the first write takes it from 2 to 1, the
// second from 1 to 0, and the third finds 0, sets g_full and answers SQLITE_FULL.
int g_writesLeft = -1;  // -1: no count
int g_failCode = 0;     // writes and opens fail with this (an open with SQLITE_CANTOPEN) when not 0
// Written to errno just before g_failCode is returned, so a caller that reads errno after the
// failure sees it.
int g_failErrno = 0;
// The default file system found by the constructor; while it is non-null an instance exists.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
// Held flushes: every thread's but the holder's waits.
std::mutex g_flushMutex;
// Waiting syncs sleep on this and recheck the held flag and holder each time releaseFlushes
// notifies them.
std::condition_variable g_flushReleased;
bool g_flushesHeld = false;
// Syncs from this thread pass even while flushes are held.
std::thread::id g_flushHolder;
// Syncs that have arrived and not yet gone on to the real sync; guarded by g_flushMutex.
int g_flushesWaiting = 0;

// base must be the first member, so that the engine's sqlite3_file pointer can be cast to
// ShimFile; the szOsFile set in the constructor leaves room for the real file after this struct.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;  // lies right behind this struct
};

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

// If the real file has no methods, nothing is open underneath, so the close reports success
// without calling down.
int shimClose(sqlite3_file* f) {
  sqlite3_file* real = realOf(f);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int shimRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
// A forced failure code wins over fullness, and the count is checked before it is decremented, so
// fillAfterWrites(0) fails the very next write.
int shimWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (g_failCode != 0) {
    errno = g_failErrno;
    return g_failCode;
  }
  if (g_writesLeft == 0) g_full = true;
  if (g_full) return SQLITE_FULL;
  if (g_writesLeft > 0) --g_writesLeft;
  return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
// The thread counts itself as waiting, then blocks only while another thread holds flushes. The
// real sync runs after the lock is released, so syncs that are let through do not wait on one
// another.
int shimSync(sqlite3_file* f, int flags) {
  {
    std::unique_lock lock(g_flushMutex);
    ++g_flushesWaiting;
    g_flushReleased.wait(lock, [] { return !g_flushesHeld || std::this_thread::get_id() == g_flushHolder; });
    --g_flushesWaiting;
  }
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int shimLock(sqlite3_file* f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); }
int shimUnlock(sqlite3_file* f, int lock) { return realOf(f)->pMethods->xUnlock(realOf(f), lock); }
int shimCheckReservedLock(sqlite3_file* f, int* out) {
  return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  *out = nullptr;  // no memory mapping: every read goes through xRead
  (void)f;
  (void)offset;
  (void)amount;
  return SQLITE_OK;
}
// Nothing is ever fetched, so there is nothing to release.
int shimUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// A version 3 method table: it carries the shared-memory methods that write-ahead logging uses and
// the fetch pair, so each of them must be forwarded or answered here.
const sqlite3_io_methods kMethods = {3,
                                     shimClose,
                                     shimRead,
                                     shimWrite,
                                     shimTruncate,
                                     shimSync,
                                     shimFileSize,
                                     shimLock,
                                     shimUnlock,
                                     shimCheckReservedLock,
                                     shimFileControl,
                                     shimSectorSize,
                                     shimDeviceCharacteristics,
                                     shimShmMap,
                                     shimShmLock,
                                     shimShmBarrier,
                                     shimShmUnmap,
                                     shimFetch,
                                     shimUnfetch};

// With SQLITE_CANTOPEN forced, the base methods are set to null so that the engine has nothing to
// close for this file. Otherwise the real file is placed right after the shim and zeroed, then
// opened, and the shim's methods are installed only if that open succeeds.
int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  if (g_failCode == SQLITE_CANTOPEN) {
    shim->base.pMethods = nullptr;
    errno = g_failErrno;
    return SQLITE_CANTOPEN;
  }
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  std::memset(shim->real, 0, static_cast<size_t>(g_real->szOsFile));
  const int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
  shim->base.pMethods = rc == SQLITE_OK ? &kMethods : nullptr;
  return rc;
}

}  // namespace

// Throws when another instance exists, because every instance would share the same globals.
FullDiskVfs::FullDiskVfs() {
  if (g_real) throw std::logic_error("one full-disk file system at a time");
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs = *g_real;
  g_vfs.iVersion = 1;  // the shim passes on the first version's members only
  g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
  g_vfs.zName = "vl_full_disk";
  g_vfs.pNext = nullptr;
  g_vfs.xOpen = shimOpen;
  g_full = false;
  g_writesLeft = -1;
  failNothing();
  // The second argument makes this file system the default, so connections that name no file
  // system go through the shim.
  sqlite3_vfs_register(&g_vfs, 1);
}

// Releasing flushes first wakes every waiting sync before the shim is unregistered; the saved file
// system is then registered as the default again.
FullDiskVfs::~FullDiskVfs() {
  releaseFlushes();
  sqlite3_vfs_unregister(&g_vfs);
  sqlite3_vfs_register(g_real, 1);
  g_real = nullptr;
  g_full = false;
  g_writesLeft = -1;
  failNothing();
}

// Clearing the count means setFull(false) lets writes through with no limit.
void FullDiskVfs::setFull(bool full) {
  g_full = full;
  g_writesLeft = -1;
}

void FullDiskVfs::fillAfterWrites(int writes) {
  g_full = false;
  g_writesLeft = writes;
}

bool FullDiskVfs::isFull() const { return g_full; }

void FullDiskVfs::failWith(int resultCode, int systemError) {
  g_failErrno = systemError;
  g_failCode = resultCode;
}

void FullDiskVfs::failNothing() {
  g_failCode = 0;
  g_failErrno = 0;
}

// Setting the flag does not notify anyone: syncs already past their wait go on, and only syncs
// that arrive later are held.
void FullDiskVfs::holdFlushesOfOtherThreads() {
  const std::lock_guard lock(g_flushMutex);
  g_flushesHeld = true;
  g_flushHolder = std::this_thread::get_id();
}

// The flag is cleared under the lock and every waiter is notified afterwards, so each waiter
// rechecks the flag and finds it cleared.
void FullDiskVfs::releaseFlushes() {
  {
    const std::lock_guard lock(g_flushMutex);
    g_flushesHeld = false;
  }
  g_flushReleased.notify_all();
}

int FullDiskVfs::flushesWaiting() const {
  const std::lock_guard lock(g_flushMutex);
  return g_flushesWaiting;
}

}  // namespace platform::db::testing
