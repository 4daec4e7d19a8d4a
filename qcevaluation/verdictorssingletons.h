#pragma once
// The process-wide QC rule evaluation object: empty until the factory first makes it, then kept for the
// life of the process.
#include <memory>

namespace verdictors {

class Verdictors;

class VerdictorsSingletons {
 public:
  static std::shared_ptr<Verdictors>& TheVerdictors();
  // Tests start from an empty process state.
  static void ResetForTests();
};

}  // namespace verdictors
