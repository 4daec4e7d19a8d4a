/*
 * Holds the process-wide Verdictors in a function-local static; ResetForTests empties it so that
 * the factory makes a new one.
 */
#include "qcevaluation/verdictorssingletons.h"

#include "qcevaluation/verdictors.h"

namespace verdictors {

std::shared_ptr<Verdictors>& VerdictorsSingletons::TheVerdictors() {
  static std::shared_ptr<Verdictors> theVerdictors;
  return theVerdictors;
}

void VerdictorsSingletons::ResetForTests() { TheVerdictors().reset(); }

}  // namespace verdictors
