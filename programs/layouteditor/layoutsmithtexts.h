#pragma once
// Text numbers of what the layout editor says on its window, in the configured language.
#include <QString>
#include <cstdint>

#include "platform/core/textserver.h"

namespace layoutsmith::LayoutsmithText {

inline constexpr int32_t Saved = 3300;              // "Saved %1; the layout before it is kept as %2"
inline constexpr int32_t NotSaved = 3301;           // "Not saved"
inline constexpr int32_t NotPrinted = 3302;         // "Not printed"
inline constexpr int32_t NoPreviewRows = 3303;      // "The main database holds no patient sample with results: ..."
inline constexpr int32_t ShowsField = 3304;         // "%1 shows the report's field %2: it can be moved, not deleted"
inline constexpr int32_t FilledWhenPrinted = 3305;  // "%1 is filled in by the report writer when the report prints: ..."
inline constexpr int32_t Printing = 3310;           // "Printing..."
inline constexpr int32_t NotInEventLog = 3311;      // "(not in the event log: %1)"
inline constexpr int32_t PrintedTo = 2743;          // "Printed to %1"
inline constexpr int32_t Preview = 1309;            // "Preview"
inline constexpr int32_t Print = 421;               // "Print"
inline constexpr int32_t WouldLeave = 3312;         // "%1 would leave its section %2 (%3 x %4 mm)"
inline constexpr int32_t NotSmaller = 3313;         // "%1 cannot be made smaller than %2 mm"
inline constexpr int32_t WouldReachBeyond = 3314;   // "%1 would reach beyond its section %2 (%3 x %4 mm)"
inline constexpr int32_t NotALabel = 3315;          // "%1 is not a label: only labels have a caption"
inline constexpr int32_t NoSuchControl = 3316;      // "the layout has no control %1"
inline constexpr int32_t LinePlace = 3317;          // "%1: %2, %3 to %4, %5 mm"
inline constexpr int32_t BoxPlace = 3318;           // "%1: %2, %3 mm, %4 x %5 mm"

// The text of `number` in the configured language.
inline QString said(int32_t number) { return platform::TextServer().GetText(number); }

}  // namespace layoutsmith::LayoutsmithText
