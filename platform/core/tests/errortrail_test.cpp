/*
 * Checks ErrorTrail, which runs a call under a class name and, when the call raises an Error, adds
 * a step for that class and procedure to the source while keeping the number and description. run
 * takes the kind of step, plain and database are shorter forms of it, and a call that raises
 * nothing hands back its result.
 */
#include "platform/core/errortrail.h"

#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::testing::expectedError;

TEST(ErrorTrail, AppendsEachKindOfStepAndKeepsNumberAndDescription) {
  const struct {
    ErrorTrail::Step step;
    const char* expectedSource;
  } cases[] = {{ErrorTrail::Step::Plain, "inner|Cls::Proc"},
               {ErrorTrail::Step::Database, "inner|Cls::Proc(ADOError)-no such table: X"},
               {ErrorTrail::Step::Described, "inner|Cls::Proc-no such table: X"}};
  const ErrorTrail trail(QStringLiteral("Cls"));
  for (const auto& c : cases) {
    const Error e = expectedError(
        [&] { trail.run("Proc", c.step, []() -> int { throw Error(-2147217865, "inner", "no such table: X"); }); },
        "no error");
    EXPECT_EQ(e.number(), -2147217865);
    EXPECT_EQ(e.description(), "no such table: X");
    EXPECT_EQ(e.source(), c.expectedSource);
  }
}

TEST(ErrorTrail, NestedStepsReadFromTheInnermostOutwards) {
  const ErrorTrail inner(QStringLiteral("Utility")), outer(QStringLiteral("Strongbox"));
  const Error e = expectedError(
      [&] {
        outer.database("IStrongbox_EOF", [&] {
          // Error::runtime(327, "Strongbox") starts the source as "Strongbox"; the inner trail
          // adds its step first, then the outer one adds its database step and the description.
          return inner.plain("GetDataMemberName", []() -> QString { throw Error::runtime(327, "Strongbox"); });
        });
      },
      "no error");
  EXPECT_EQ(e.source(),
            "Strongbox|Utility::GetDataMemberName|Strongbox::IStrongbox_EOF(ADOError)-Data value named not found");
  EXPECT_EQ(outer.plain("Count", [] { return 3; }), 3);
}
