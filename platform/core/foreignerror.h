#pragma once
// An exception that is not ours (the standard library's, a subscript out of range in a step) in the
// terms of the system's own errors, so that a handler publishes it the way it publishes its own.
#include "platform/core/error.h"

#include <exception>

namespace platform {

// An index out of range is runtime error 9, an arithmetic overflow 6, anything else 5; the description
// keeps what the exception says. One of ours comes back as it is.
Error foreignError(const std::exception& exception, const QString& source = {});

}  // namespace platform
