#pragma once
// The error number an operation raises, or 0 when it returns normally.
#include <cstdint>

#include "platform/core/error.h"

namespace platform::compute::testing {

template <typename Operation>
int32_t raisedNumber(Operation&& operation) {
  try {
    operation();
  } catch (const Error& error) {
    return error.number();
  }
  return 0;
}

}  // namespace platform::compute::testing
