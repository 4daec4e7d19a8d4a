/*
 * Checks that an EnvironmentVariable object sets a variable for its scope and, when the scope is
 * left by an early return, puts back the earlier state, telling an unset variable apart from one
 * set to empty.
 */
#include <gtest/gtest.h>

#include "platform/core/testing/environmentvariable.h"

namespace platform::testing {
namespace {

constexpr const char* kName = "VL_ENVIRONMENT_VARIABLE_TEST";

// A test body that leaves early, as a failed ASSERT does.
void leaveEarly(bool& reachedEnd) {
  const EnvironmentVariable set(kName, "inside");
  // Returning here, with the value seen, leaves restoring to the destructor alone.
  if (qgetenv(kName) == "inside") return;
  reachedEnd = true;
}

TEST(EnvironmentVariableTest, TheVariableIsAsBeforeAfterTheScopeEvenWhenLeftEarly) {
  const struct {
    const char* name;
    std::optional<QByteArray> before;
  } cases[] = {{"not set", std::nullopt}, {"set, empty", QByteArray("")}, {"set", QByteArray("outside")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) {
      qputenv(kName, *c.before);
    } else {
      qunsetenv(kName);
    }
    bool reachedEnd = false;
    leaveEarly(reachedEnd);
    EXPECT_FALSE(reachedEnd);
    EXPECT_EQ(qEnvironmentVariableIsSet(kName), c.before.has_value());
    EXPECT_EQ(qgetenv(kName), c.before.value_or(QByteArray()));
  }
  qunsetenv(kName);
}

}  // namespace
}  // namespace platform::testing
