/*
 * Returns the process-wide Verdictors, creating it with the default archive maker when the
 * singleton slot is still empty. Errors raised here get the factory's trail entry.
 */
#include "qcevaluation/verdictorsfactory.h"

#include "platform/core/errortrail.h"
#include "qcevaluation/verdictors.h"
#include "qcevaluation/verdictorssingletons.h"

namespace verdictors {

namespace {
const platform::ErrorTrail kFactoryTrail(QStringLiteral("VerdictorsFactory"));
}  // namespace

std::shared_ptr<Verdictors> VerdictorsFactory::CreateVerdictors() const {
  return kFactoryTrail.plain("CreateVerdictors", [] {
    std::shared_ptr<Verdictors>& theVerdictors = VerdictorsSingletons::TheVerdictors();
    if (!theVerdictors) theVerdictors = std::make_shared<Verdictors>();
    return theVerdictors;
  });
}

}  // namespace verdictors
