#pragma once
// Error numbers of the reporting kit. They reach report owners through the Error event and the
// exceptions of ReportDocument; the description says what and where.
#include <cstdint>

#include "platform/core/error.h"

namespace reporting::KitError {
inline constexpr int32_t NotSupported = 438;  // "Object doesn't support this property or method"
inline constexpr int32_t LayoutLoad = platform::objectError(0x80041001u);
inline constexpr int32_t NoSuchSection = platform::objectError(0x80041002u);
inline constexpr int32_t NoSuchControl = platform::objectError(0x80041003u);
inline constexpr int32_t NoSuchField = platform::objectError(0x80041004u);
inline constexpr int32_t NoSuchObject = platform::objectError(0x80041005u);
inline constexpr int32_t NoPainter = platform::objectError(0x80041006u);  // no GUI application for fonts and output
inline constexpr int32_t OutputFailed = platform::objectError(0x80041007u);
inline constexpr int32_t SubreportDepth = platform::objectError(0x80041008u);
}  // namespace reporting::KitError
