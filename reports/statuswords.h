#pragma once
// The stored status numbers of adjustments and results, and the level of an adjustor, as the words a
// reader of a report understands, from the text catalogue in the configured language. A number the
// catalogue has no words for prints as the number.
#include <QString>
#include <QVariant>

#include "platform/core/textserver.h"

namespace docuforge {

class StatusWords {
 public:
  explicit StatusWords(platform::TextServer texts = platform::TextServer()) : m_texts(texts) {}

  // AdjHist_CalibrationStatus: "adjusted", "failed", ...
  QString adjustment(const QVariant& status) const;
  // Res_Status: "finished", "count too low", ...
  QString result(const QVariant& status) const;
  // Adj_Level: 0 the single adjustor, 1 low, 2 high: "single", "1 (low)", "2 (high)".
  QString adjustorLevel(const QVariant& level) const;

  // The first text number of each kind; the status or level is added to it.
  static constexpr int32_t kAdjustmentTexts = 2000;
  static constexpr int32_t kResultTexts = 2100;
  static constexpr int32_t kLevelTexts = 2200;

 private:
  QString lookUp(int32_t first, int32_t count, const QVariant& value) const;
  platform::TextServer m_texts;
};

}  // namespace docuforge
