#pragma once
// The worklist of a demonstration run, as the laboratory would enter it before the run: the adjustor,
// control and patient samples of the run with their cups and accession numbers, pending. Written in
// one transaction into the main database, whole or not at all. The number of the next run is the data
// folder's to give (RunNumbers): the main database's, its run logs' and its LIS log's together.
#include "tools/simulator/demorun.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace host {

class DemoWorklist {
 public:
  // The error raised when a run's worklist cannot be put in (its samples are stored already).
  static constexpr int32_t RunStoredAlready = 58;  // the runtime's "File already exists"

  // The run after the highest one whose samples the main database holds (1 when it holds none).
  static int nextRun(const QString& mainDatabasePath);
  // The demonstration run an accession number belongs to; nothing when it is not a demonstration's.
  static std::optional<int> runOf(const QString& accession);
  // The highest demonstration run whose accession numbers the text names (a line of a log), 0 when none.
  static int highestRunIn(const QString& text);
  // Whether every sample of the run is on the worklist already, none of them loaded yet.
  static bool waiting(const QString& mainDatabasePath, const analysersim::DemoRun& run);
  // Raises RunStoredAlready when some of the run's samples are stored and the whole worklist is not
  // waiting: what add() would refuse, asked before anything else is changed.
  static void ensureAddable(const QString& mainDatabasePath, const analysersim::DemoRun& run);
  // Puts the run's samples on the worklist; answers how many were added (0 when the whole worklist
  // was waiting there already). Raises RunStoredAlready, adding nothing, when some of the run's samples
  // are stored but not waiting (the run was played, or half of it is missing): played again, its
  // tubes would be stored as samples of no accession number.
  static int add(const QString& mainDatabasePath, const analysersim::DemoRun& run);
};

}  // namespace host
