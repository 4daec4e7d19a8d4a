/*
 * Picks a message box's safe button by searching its answers for Cancel, then No.
 */
#include "programs/common/safeanswer.h"

#include "programs/common/frmmessage.h"

#include <algorithm>

namespace common {

int safeAnswerIndex(std::span<const int32_t> answers, int defaultIndex) {
  for (const int32_t safe : {CANCEL, NO}) {
    const auto found = std::find(answers.begin(), answers.end(), safe);
    if (found != answers.end()) return static_cast<int>(found - answers.begin());
  }
  // For example {ABORT, RETRY, IGNORE} with default 1 gives 1, and a lone {OK} gives 0.
  return answers.size() == 1 ? 0 : defaultIndex;
}

}  // namespace common
