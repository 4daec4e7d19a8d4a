#pragma once
// Error number and text of the report layout editor.
#include <QString>
#include <cstdint>

#include "platform/core/error.h"

namespace layoutsmith {

inline constexpr int32_t kEditReportError = platform::objectError(0x80047A50u);

inline const QString& editReportErrorText() {
  static const QString text = QStringLiteral("EDIT REPORT ERROR");
  return text;
}

}  // namespace layoutsmith
