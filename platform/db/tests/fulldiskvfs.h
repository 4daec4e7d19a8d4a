#pragma once
// A disk that fills up on cue, for tests: while it is installed, every database file opened goes
// through it and works as usual until the disk is declared full; from then on each write of a file
// answers SQLITE_FULL, as a full file system would. Its flushes can be held, as a busy disk's are. One
// at a time.
namespace platform::db::testing {

class FullDiskVfs {
 public:
  FullDiskVfs();   // becomes the engine's default file system
  ~FullDiskVfs();  // the previous default returns
  FullDiskVfs(const FullDiskVfs&) = delete;
  FullDiskVfs& operator=(const FullDiskVfs&) = delete;

  // Also drops a count set by fillAfterWrites.
  void setFull(bool full);
  // The disk fills once this many more writes have gone through (0: the next write finds it full), so
  // that a loop can fail each write of a piece of work in turn.
  void fillAfterWrites(int writes);
  // Whether the disk is full now (set, or filled by the count).
  bool isFull() const;
  // From now on each write of a file fails as the engine and the system would fail it: it answers
  // `resultCode` (SQLITE_IOERR_WRITE, SQLITE_NOMEM, ...) with the system's error number `systemError`
  // (0: none) set as the system sets it; with SQLITE_CANTOPEN each file opened fails so too. failNothing()
  // ends it.
  void failWith(int resultCode, int systemError);
  void failNothing();
  // From now on a flush of a file (the engine's sync) made by any thread but the calling one waits until
  // releaseFlushes(), as on a disk busy with other writers; flushesWaiting() counts those waiting.
  void holdFlushesOfOtherThreads();
  void releaseFlushes();
  int flushesWaiting() const;
};

}  // namespace platform::db::testing
