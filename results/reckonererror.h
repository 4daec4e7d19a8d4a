#pragma once
// Error numbers of result calculation. Object errors are compared and stored as negative 32-bit
// numbers; their texts live in the languages database under the number less 0x80040200.
#include "platform/core/error.h"

#include <cstdint>

namespace reckoner::ReckonerError {

using platform::objectError;

inline constexpr int32_t SampleOfResultMissing = objectError(0x80047794u);
inline constexpr int32_t TestOfKitMissing = objectError(0x80047795u);
inline constexpr int32_t KitMissing = objectError(0x80047796u);
inline constexpr int32_t ResultMissing = objectError(0x80047798u);
inline constexpr int32_t NoConfiguration = objectError(0x80047799u);
inline constexpr int32_t FormulaWithoutDose = objectError(0x8004779Eu);
inline constexpr int32_t AdjustmentMissing = objectError(0x8004779Fu);
inline constexpr int32_t PatientOfSampleMissing = objectError(0x800477A1u);
inline constexpr int32_t AssayOrSampleNotFound = objectError(0x800477A2u);
inline constexpr int32_t PendingResultOnOtherKit = objectError(0x800477A3u);
inline constexpr int32_t AdjustorLevelMissing = objectError(0x800477A4u);
inline constexpr int32_t KitOrResultNotMatched = objectError(0x800477A6u);
inline constexpr int32_t CountBelowMinimum = objectError(0x800477A8u);
inline constexpr int32_t OutsideLimits = objectError(0x800477A9u);
inline constexpr int32_t AdjustorCountNotPositive = objectError(0x800477ABu);
inline constexpr int32_t DilutionNotOne = objectError(0x800477ACu);
inline constexpr int32_t NegativeSlope = objectError(0x800477B2u);
inline constexpr int32_t AdjustmentAccepted = objectError(0x800477B3u);
inline constexpr int32_t DarkCountAboveLimit = objectError(0x800477BCu);
inline constexpr int32_t DoseAlreadyCalculated = objectError(0x800477BDu);
inline constexpr int32_t DoseRunTimeFailure = objectError(0x800477BEu);
inline constexpr int32_t AdjustmentRunTimeFailure = objectError(0x800477BFu);
inline constexpr int32_t SequenceNumberAlreadySet = objectError(0x800477C0u);
inline constexpr int32_t OnLineDilutionNotAllowed = objectError(0x800477C6u);
inline constexpr int32_t DilutionMissing = objectError(0x800477C7u);
// A measurement that matches more than one sample in process, none of them (or more than one) with a
// tube the host follows: refused, never booked on a guess.
inline constexpr int32_t MeasurementOfSeveralSamples = objectError(0x800477C8u);
// A kit adjustment stamped by a wrong clock: its age is unknown, and it holds every result of the kit
// overdue until the kit is adjusted again. Logged with the first result it holds so.
inline constexpr int32_t AdjustmentAgeUnknown = objectError(0x800477C9u);
inline constexpr int32_t NoRatioDefinitions = objectError(0x80047F32u);
inline constexpr int32_t RatioSampleWithoutResults = objectError(0x80047F33u);
inline constexpr int32_t RatioKitOrTestMissing = objectError(0x80047F34u);
inline constexpr int32_t RatioRowNotStored = objectError(0x80047F35u);
inline constexpr int32_t RatioSampleMissing = objectError(0x80047F36u);
inline constexpr int32_t RatioRowNotAdded = objectError(0x80047F37u);
inline constexpr int32_t RatioResultNotMarked = objectError(0x80047F38u);
inline constexpr int32_t ErrorEventRefused = objectError(0x80047BE0u);

// A raised number of the library itself starts its trail with this source.
inline constexpr const char* kLibrarySource = "Reckoner";

}  // namespace reckoner::ReckonerError
