#pragma once
// The library's creatable entry: it hands out the one QC rule evaluation object of the process, made on
// the first call and the same on every later call through any factory.
#include <memory>

namespace verdictors {

class Verdictors;

class VerdictorsFactory {
 public:
  // A failure is raised with "|VerdictorsFactory::CreateVerdictors" added to its source.
  std::shared_ptr<Verdictors> CreateVerdictors() const;
};

}  // namespace verdictors
