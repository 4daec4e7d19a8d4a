#pragma once
// Error numbers and texts of the report writer.
#include <QString>
#include <cstdint>

#include "platform/core/error.h"

namespace docuforge {

inline constexpr int32_t kPrintingError = platform::objectError(0x80047A45u);
inline constexpr int32_t kReportError = platform::objectError(0x80047A51u);
// Logged, never raised: failures of the ratio rows.
inline constexpr int32_t kRatioStepFailed = platform::objectError(0x80047F3Fu);
inline constexpr int32_t kRatioNotComputed = platform::objectError(0x80047F39u);  // status 20, same units, no number
inline constexpr int32_t kRatioStatus10 = platform::objectError(0x80047F41u);
inline constexpr int32_t kRatioNotPrinted = platform::objectError(0x80047F42u);  // other units or another status
inline constexpr int32_t kRatioStatus15 = platform::objectError(0x80047F43u);

inline const QString& printingErrorText() {
  static const QString text = QStringLiteral("PRINTING ERROR");
  return text;
}

}  // namespace docuforge
