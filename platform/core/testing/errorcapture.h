#pragma once
// Runs a call in a test and hands back the platform::Error it raised, so that number, source and
// description are checked with plain assertions instead of a try block in every test. Any other
// exception passes through and fails the test as GoogleTest reports it.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/error.h"

namespace platform::testing {

namespace detail {
template <typename Call>
std::optional<Error> raisedBy(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

inline Error noError() { return Error(0, QString(), QString()); }
}  // namespace detail

// The error the call raised; an error numbered 0 with empty source and description when it returned.
template <typename Call>
Error caughtError(Call&& call) {
  return detail::raisedBy(std::forward<Call>(call)).value_or(detail::noError());
}

// The number of the error the call raised; 0 when it returned.
template <typename Call>
int32_t caughtErrorNumber(Call&& call) {
  return caughtError(std::forward<Call>(call)).number();
}

// The error a call must raise. When it returns, the test fails with `whenReturned` and the answer is
// an error numbered 0, so that the checks on it fail as well.
template <typename Call>
Error expectedError(Call&& call, const std::string& whenReturned = "no error raised") {
  std::optional<Error> raised = detail::raisedBy(std::forward<Call>(call));
  if (raised) return *raised;
  ADD_FAILURE() << whenReturned;
  return detail::noError();
}

}  // namespace platform::testing
