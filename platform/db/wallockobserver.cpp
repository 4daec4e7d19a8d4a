#include "platform/db/wallockobserver.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::db {

namespace {

// Lock slots of xShmLock: write, checkpoint, recover, then the five read locks.
constexpr int kWriteLock = 0;
constexpr int kFirstReadLock = 3;
constexpr int kReadLocks = 5;

// What this process does with one database file (see WalLockObserver::OwnWork).
struct FileWork {
  std::atomic<int> writeLockHolders{0};
  std::atomic<uint64_t> writeLockTakings{0};
  std::atomic<int> diskCallsUnderWay{0};
  std::atomic<uint64_t> diskCallsDone{0};
};

// One record per database file this process opened, by the engine's full name of it; kept to the end.
FileWork* workOn(const std::string& databaseName) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<FileWork>> files;
  const std::lock_guard lock(mutex);
  std::unique_ptr<FileWork>& work = files[databaseName];
  if (!work) work = std::make_unique<FileWork>();
  return work.get();
}

struct ObservedFile {
  sqlite3_file base;
  sqlite3_io_methods methods;  // ours, with the version of the file underneath
  sqlite3_file* real;          // lies right behind this struct
  unsigned shared;             // lock slots held shared, one bit each
  FileWork* work;              // of the database this file is or whose log it is; null for the others
  bool holdsWriteLock;
};

ObservedFile* observed(sqlite3_file* f) { return reinterpret_cast<ObservedFile*>(f); }
sqlite3_file* realOf(sqlite3_file* f) { return observed(f)->real; }
const sqlite3_io_methods* io(sqlite3_file* f) { return realOf(f)->pMethods; }

// A call that changes the file on the disk, counted while under way and once done.
template <typename Call>
int diskCall(sqlite3_file* f, Call call) {
  FileWork* work = observed(f)->work;
  if (!work) return call();
  work->diskCallsUnderWay.fetch_add(1, std::memory_order_relaxed);
  const int rc = call();
  work->diskCallsDone.fetch_add(1, std::memory_order_relaxed);
  work->diskCallsUnderWay.fetch_sub(1, std::memory_order_release);
  return rc;
}

void noteWriteLock(sqlite3_file* f, bool held) {
  ObservedFile* file = observed(f);
  if (!file->work || file->holdsWriteLock == held) return;
  file->holdsWriteLock = held;
  if (held) {
    file->work->writeLockTakings.fetch_add(1, std::memory_order_relaxed);
    file->work->writeLockHolders.fetch_add(1, std::memory_order_release);
  } else {
    file->work->writeLockHolders.fetch_sub(1, std::memory_order_release);
  }
}

int observedClose(sqlite3_file* f) {
  noteWriteLock(f, false);
  return io(f)->xClose(realOf(f));
}
int observedRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return io(f)->xRead(realOf(f), buffer, amount, offset);
}
int observedWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return diskCall(f, [&] { return io(f)->xWrite(realOf(f), buffer, amount, offset); });
}
int observedTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return diskCall(f, [&] { return io(f)->xTruncate(realOf(f), size); });
}
int observedSync(sqlite3_file* f, int flags) {
  return diskCall(f, [&] { return io(f)->xSync(realOf(f), flags); });
}
int observedFileSize(sqlite3_file* f, sqlite3_int64* size) { return io(f)->xFileSize(realOf(f), size); }
int observedLock(sqlite3_file* f, int lock) { return io(f)->xLock(realOf(f), lock); }
int observedUnlock(sqlite3_file* f, int lock) { return io(f)->xUnlock(realOf(f), lock); }
int observedCheckReservedLock(sqlite3_file* f, int* out) { return io(f)->xCheckReservedLock(realOf(f), out); }
int observedFileControl(sqlite3_file* f, int op, void* arg) { return io(f)->xFileControl(realOf(f), op, arg); }
int observedSectorSize(sqlite3_file* f) { return io(f)->xSectorSize(realOf(f)); }
int observedDeviceCharacteristics(sqlite3_file* f) { return io(f)->xDeviceCharacteristics(realOf(f)); }
int observedShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return io(f)->xShmMap(realOf(f), region, size, extend, out);
}
int observedShmLock(sqlite3_file* f, int offset, int n, int flags) {
  const int rc = io(f)->xShmLock(realOf(f), offset, n, flags);
  const unsigned slots = ((1u << n) - 1u) << offset;
  const bool writeSlot = (slots & (1u << kWriteLock)) != 0;
  if (flags & SQLITE_SHM_UNLOCK) {
    observed(f)->shared &= ~slots;  // an unlock always succeeds
    if (writeSlot) noteWriteLock(f, false);
  } else if (rc == SQLITE_OK && (flags & SQLITE_SHM_SHARED)) {
    observed(f)->shared |= slots;
  } else if (rc == SQLITE_OK && (flags & SQLITE_SHM_EXCLUSIVE) && writeSlot) {
    noteWriteLock(f, true);
  }
  return rc;
}
void observedShmBarrier(sqlite3_file* f) { io(f)->xShmBarrier(realOf(f)); }
int observedShmUnmap(sqlite3_file* f, int deleteFlag) {
  observed(f)->shared = 0;
  noteWriteLock(f, false);
  return io(f)->xShmUnmap(realOf(f), deleteFlag);
}
int observedFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return io(f)->xFetch(realOf(f), offset, amount, out);
}
int observedUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return io(f)->xUnfetch(realOf(f), offset, page);
}

const sqlite3_io_methods kMethods = {3,
                                     observedClose,
                                     observedRead,
                                     observedWrite,
                                     observedTruncate,
                                     observedSync,
                                     observedFileSize,
                                     observedLock,
                                     observedUnlock,
                                     observedCheckReservedLock,
                                     observedFileControl,
                                     observedSectorSize,
                                     observedDeviceCharacteristics,
                                     observedShmMap,
                                     observedShmLock,
                                     observedShmBarrier,
                                     observedShmUnmap,
                                     observedFetch,
                                     observedUnfetch};

// Every file system call goes to the default file system that this one was made over (pAppData).
sqlite3_vfs* under(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int observedOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = observed(file);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->shared = 0;
  shim->holdsWriteLock = false;
  shim->work = nullptr;
  // The log's name is its database's with "-wal" after it.
  if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
    shim->work = workOn(name);
  } else if (name && (flags & SQLITE_OPEN_WAL)) {
    const std::string log(name);
    if (log.size() > 4 && log.compare(log.size() - 4, 4, "-wal") == 0) shim->work = workOn(log.substr(0, log.size() - 4));
  }
  std::memset(shim->real, 0, static_cast<size_t>(under(vfs)->szOsFile));
  const int rc = under(vfs)->xOpen(under(vfs), name, shim->real, flags, outFlags);
  if (!shim->real->pMethods) {
    shim->base.pMethods = nullptr;
    return rc;
  }
  shim->methods = kMethods;
  // Never claim more than the file underneath can do (the engine tests the version before using
  // the index or memory mapping).
  shim->methods.iVersion = std::min(kMethods.iVersion, shim->real->pMethods->iVersion);
  shim->base.pMethods = &shim->methods;
  return rc;
}
int observedDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return under(vfs)->xDelete(under(vfs), name, syncDir);
}
int observedAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return under(vfs)->xAccess(under(vfs), name, flags, out);
}
int observedFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return under(vfs)->xFullPathname(under(vfs), name, size, out);
}
void* observedDlOpen(sqlite3_vfs* vfs, const char* name) { return under(vfs)->xDlOpen(under(vfs), name); }
void observedDlError(sqlite3_vfs* vfs, int size, char* out) { under(vfs)->xDlError(under(vfs), size, out); }
void (*observedDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return under(vfs)->xDlSym(under(vfs), handle, symbol);
}
void observedDlClose(sqlite3_vfs* vfs, void* handle) { under(vfs)->xDlClose(under(vfs), handle); }
int observedRandomness(sqlite3_vfs* vfs, int size, char* out) { return under(vfs)->xRandomness(under(vfs), size, out); }
int observedSleep(sqlite3_vfs* vfs, int microseconds) { return under(vfs)->xSleep(under(vfs), microseconds); }
int observedCurrentTime(sqlite3_vfs* vfs, double* out) { return under(vfs)->xCurrentTime(under(vfs), out); }
int observedGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return under(vfs)->xGetLastError(under(vfs), size, out);
}
int observedCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return under(vfs)->xCurrentTimeInt64(under(vfs), out);
}

struct Registered {
  std::string name;
  sqlite3_vfs vfs{};
};

}  // namespace

const char* WalLockObserver::vfsName() {
  static std::mutex mutex;
  static std::map<sqlite3_vfs*, std::unique_ptr<Registered>> registered;
  const std::lock_guard lock(mutex);
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  std::unique_ptr<Registered>& entry = registered[base];
  if (!entry) {
    entry = std::make_unique<Registered>();
    entry->name = "vl_wal_lock_observer_" + std::to_string(registered.size());
    sqlite3_vfs& vfs = entry->vfs;
    vfs.iVersion = 2;  // the second version's members are passed on; the system-call ones are not
    vfs.szOsFile = static_cast<int>(sizeof(ObservedFile)) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = entry->name.c_str();
    vfs.pAppData = base;
    vfs.xOpen = observedOpen;
    vfs.xDelete = observedDelete;
    vfs.xAccess = observedAccess;
    vfs.xFullPathname = observedFullPathname;
    vfs.xDlOpen = observedDlOpen;
    vfs.xDlError = observedDlError;
    vfs.xDlSym = observedDlSym;
    vfs.xDlClose = observedDlClose;
    vfs.xRandomness = observedRandomness;
    vfs.xSleep = observedSleep;
    vfs.xCurrentTime = observedCurrentTime;
    vfs.xGetLastError = observedGetLastError;
    vfs.xCurrentTimeInt64 = base->iVersion >= 2 && base->xCurrentTimeInt64 ? observedCurrentTimeInt64 : nullptr;
    sqlite3_vfs_register(&vfs, 0);
  }
  return entry->name.c_str();
}

int WalLockObserver::sharedReadLock(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->xShmLock != observedShmLock)
    return -1;
  for (int n = 0; n < kReadLocks; ++n)
    if (observed(file)->shared & (1u << (kFirstReadLock + n))) return n;
  return -1;
}

WalLockObserver::OwnWork WalLockObserver::ownWork(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->xShmLock != observedShmLock || !observed(file)->work)
    return {};
  const FileWork& work = *observed(file)->work;
  OwnWork seen;
  seen.writeLockHolders = work.writeLockHolders.load(std::memory_order_acquire);
  seen.writeLockTakings = work.writeLockTakings.load(std::memory_order_relaxed);
  seen.diskCallsUnderWay = work.diskCallsUnderWay.load(std::memory_order_acquire);
  seen.diskCallsDone = work.diskCallsDone.load(std::memory_order_relaxed);
  return seen;
}

}  // namespace platform::db
