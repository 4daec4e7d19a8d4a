#pragma once
// The LIS manager's procedures catch every failure, keep its number and add " | Class::Procedure"
// to its source before raising it again.
#include "platform/core/error.h"

#include <QString>

namespace hostlink {

template <typename Call>
auto withSpacedTrail(const QString& className, const char* procedure, Call&& call) {
  try {
    return call();
  } catch (platform::Error& e) {
    e.addSpacedTrail(className, QLatin1String(procedure));
    throw;
  }
}

// Raises one of the manager's numbers; the trail of the procedures it passes is all its source.
[[noreturn]] inline void raiseNumber(int32_t number) { throw platform::Error(number, QString(), QString()); }

}  // namespace hostlink
