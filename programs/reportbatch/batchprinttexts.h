#pragma once
// Text numbers of what the batch print program says while and after it prints.
#include <cstdint>

namespace bulkpress::BatchPrintText {

inline constexpr int32_t Printing = 2410;              // "Printing %1 reports"
inline constexpr int32_t HandedOver = 2411;            // "Printing: %1 of %2 reports handed to the printer"
inline constexpr int32_t Printed = 2412;               // "%1 reports printed."
inline constexpr int32_t PrintedOne = 2413;            // "%1 report printed."
inline constexpr int32_t PrintedToFolder = 2414;       // "%1 reports printed as PDF files in the folder %2."
inline constexpr int32_t PrintedOneToFolder = 2415;    // "%1 report printed as a PDF file in the folder %2."
inline constexpr int32_t PrintedToQueue = 2416;        // "%1 reports sent to the printer %2."
inline constexpr int32_t PrintedOneToQueue = 2417;     // "%1 report sent to the printer %2."
inline constexpr int32_t PrintedOf = 2418;             // "%1 of %2 reports were printed"
inline constexpr int32_t BegunPagePrinted = 2419;      // "the page of short patient reports begun was printed"
inline constexpr int32_t BegunPageNotPrinted = 2420;   // "... could not be printed: %1"
inline constexpr int32_t EventLogNotWritten = 2421;    // "the event log could not be written: %1"
// What a Print that printed nothing did.
inline constexpr int32_t NothingFound = 2436;          // "Nothing printed: no results found in the selected range."
inline constexpr int32_t NothingOverLimit = 2437;      // "Nothing printed: the reports found exceed the limit of %1."
inline constexpr int32_t NothingCancelled = 2438;      // "Nothing printed: the batch was cancelled."
inline constexpr int32_t NothingTimedOut = 2439;       // "Nothing printed: the question timed out ..."

}  // namespace bulkpress::BatchPrintText
