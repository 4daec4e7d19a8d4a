#pragma once
// A disk that fills up on cue, for tests: while it is installed, every database file opened goes
// through it and works as usual until the disk is declared full; from then on each write of a file
// answers SQLITE_FULL, as a full file system would. One at a time.
namespace platform::db::testing {

class FullDiskVfs {
 public:
  FullDiskVfs();   // becomes the engine's default file system
  ~FullDiskVfs();  // the previous default returns
  FullDiskVfs(const FullDiskVfs&) = delete;
  FullDiskVfs& operator=(const FullDiskVfs&) = delete;

  void setFull(bool full);
};

}  // namespace platform::db::testing
