#pragma once
// A file that a piece of work writes under a name saying it is unfinished ("VARENLUX1000.db.compacting.part"),
// with the engine's rollback journal beside it ("-journal"): removed when the object goes, and, in a program
// that asked for it (removeOnSignal), when SIGTERM, SIGINT or SIGHUP ends the program meanwhile. The
// signal then ends the program as it would have, so nothing unfinished is left beside the databases to
// be taken for a copy.
#include <QString>

namespace platform::db {

class UnfinishedFile {
 public:
  // Watches `path` (at most kWatched files at a time: more are removed by the object only).
  explicit UnfinishedFile(const QString& path);
  ~UnfinishedFile();
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  const QString& path() const { return m_path; }
  // Removes the file and its journal now (false when one that was there could not be removed).
  bool remove() const;

  // Once, in a program without an event loop of its own that ends on those signals: the watched files
  // are removed before the signal ends it.
  static void removeOnSignal();

  static constexpr int kWatched = 8;

 private:
  QString m_path;
  int m_slot = -1;
};

}  // namespace platform::db
