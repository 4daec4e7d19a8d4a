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

inline const QString& printingErrorText() {
  static const QString text = QStringLiteral("PRINTING ERROR");
  return text;
}

}  // namespace docuforge
