#pragma once
// The answer a message box gives when it ends without one: Escape, the window manager's close (title
// bar, Alt+F4), or the program's end while the box is open. It is the answer that changes nothing:
// Cancel where the box offers it, else No, else its only button's; a box of neither kind (Abort, Retry
// and Ignore) answers its default. The system's message boxes all follow this one rule.
#include <cstdint>
#include <span>

namespace common {

// The position, among `answers` (the box's buttons in order, each an enumMessageAnswer), of the safe
// answer; `defaultIndex` is the position of the box's default answer.
int safeAnswerIndex(std::span<const int32_t> answers, int defaultIndex);

}  // namespace common
