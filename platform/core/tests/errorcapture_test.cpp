/*
 * Checks the helpers that run a call and hand back the Error it raises. When nothing is raised,
 * caughtError answers error 0 with empty texts, and expectedError also records a test failure.
 * Exceptions of other types pass through both.
 */
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace platform;
using platform::testing::caughtError;
using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;

TEST(ErrorCapture, HandsBackTheRaisedErrorWhole) {
  const std::function<void()> raising = [] { throw Error(-2147217865, "Inner|Cls::Proc", "no such table: X"); };
  // Both helpers must hand back number, source and description unchanged.
  for (const Error& error : {caughtError(raising), expectedError(raising)}) {
    EXPECT_EQ(error.number(), -2147217865);
    EXPECT_EQ(error.source(), "Inner|Cls::Proc");
    EXPECT_EQ(error.description(), "no such table: X");
  }
  EXPECT_EQ(caughtErrorNumber([] { throw Error::runtime(RuntimeError::Overflow); }), RuntimeError::Overflow);
}

TEST(ErrorCapture, ACallThatReturnsAnswersErrorZeroWithEmptyTexts) {
  int calls = 0;
  // The call runs once and its return value is dropped.
  const Error error = caughtError([&] { return ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error.number(), 0);
  EXPECT_TRUE(error.source().isEmpty());
  EXPECT_TRUE(error.description().isEmpty());
  EXPECT_EQ(caughtErrorNumber([] {}), 0);
}

TEST(ErrorCapture, AnExpectedErrorThatIsNotRaisedFailsTheTest) {
  static int32_t answered = -1;
  // The failure is non-fatal, so expectedError still returns, with error 0.
  EXPECT_NONFATAL_FAILURE(answered = expectedError([] { return 7; }, "the call returned").number(),
                          "the call returned");
  EXPECT_EQ(answered, 0);
}

TEST(ErrorCapture, OtherExceptionsPassThrough) {
  EXPECT_THROW(caughtError([] { throw std::runtime_error("not ours"); }), std::runtime_error);
  EXPECT_THROW(expectedError([] { throw std::runtime_error("not ours"); }), std::runtime_error);
}
