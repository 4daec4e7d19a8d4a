/*
 * Turns a stored status or level into catalogue words by adding it to the first text number of its
 * kind, falling back to the value's own text.
 */
#include "reports/statuswords.h"

namespace docuforge {

namespace {
constexpr int32_t kAdjustmentStatuses = 17;  // 0 to 16
constexpr int32_t kResultStatuses = 64;      // 0 to 63
constexpr int32_t kLevels = 3;               // 0 to 2
}  // namespace

// For example, result status 5 reads text 2105. A status of 70, or a text that is empty, prints
// "70". A null value gives an empty string, and non-numeric input is returned as its text.
QString StatusWords::lookUp(int32_t first, int32_t count, const QVariant& value) const {
  if (!value.isValid() || value.isNull()) return {};
  bool isNumber = false;
  const int number = value.toInt(&isNumber);
  if (!isNumber) return value.toString();
  if (number >= 0 && number < count) {
    const QString words = m_texts.GetText(first + number);
    if (!words.isEmpty()) return words;
  }
  return QString::number(number);
}

QString StatusWords::adjustment(const QVariant& status) const { return lookUp(kAdjustmentTexts, kAdjustmentStatuses, status); }

QString StatusWords::result(const QVariant& status) const { return lookUp(kResultTexts, kResultStatuses, status); }

QString StatusWords::adjustorLevel(const QVariant& level) const { return lookUp(kLevelTexts, kLevels, level); }

}  // namespace docuforge
