#pragma once
// The worklist of a demonstration run, as the laboratory would enter it before the run: the adjustor,
// control and patient samples of the run with their cups and accession numbers, pending. Written in
// one transaction into the main database; a run whose worklist is already there is not added twice.
#include "tools/simulator/demorun.h"

#include <QString>

namespace host {

class DemoWorklist {
 public:
  // Answers how many samples were added (0 when the run's worklist was there already).
  static int add(const QString& mainDatabasePath, const analysersim::DemoRun& run);
};

}  // namespace host
