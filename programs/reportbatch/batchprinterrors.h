#pragma once
// The numbers of the batch print program.
#include "platform/core/error.h"

namespace bulkpress {

// Every error that reaches the window ends the program with this number.
inline constexpr int32_t kBatchPrintError = platform::objectError(0x80047DD4u);
// Written to the event log when a batch stops part-way: how many of its reports were handed over.
inline constexpr int32_t kBatchPrintStopped = platform::objectError(0x80047DD5u);

}  // namespace bulkpress
