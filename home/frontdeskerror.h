#pragma once
// Error numbers of the home screen layer. Object errors are compared and stored as negative 32-bit
// numbers; their texts live in the languages database under the number less 0x80040200.
#include "platform/core/error.h"

#include <cstdint>

namespace frontdesk::FrontdeskError {

using platform::objectError;

inline constexpr int32_t ErrorEventRefused = objectError(0x80047BE0u);
inline constexpr int32_t ReagentNotAllowedInMode = objectError(0x80047BE1u);
inline constexpr int32_t ReagentNotAllowedInMode2 = objectError(0x80047BE2u);
inline constexpr int32_t TubeNoSample = objectError(0x80047BE3u);
inline constexpr int32_t TubeMechanicalError = objectError(0x80047BE4u);
inline constexpr int32_t WhiteTube = objectError(0x80047BE5u);
inline constexpr int32_t ReagentFault = objectError(0x80047BE6u);
inline constexpr int32_t NoConfiguration = objectError(0x80047BE7u);
inline constexpr int32_t TestMissing = objectError(0x80047BE8u);
inline constexpr int32_t AdjustorSampleMissing = objectError(0x80047BE9u);
inline constexpr int32_t ResultNotHeld = objectError(0x80047BEAu);
inline constexpr int32_t TubeUnknown = objectError(0x80047BEBu);
inline constexpr int32_t TubeNotRecognised = objectError(0x80047BECu);
inline constexpr int32_t TubeDilutionNotAllowed = objectError(0x80047BEDu);
inline constexpr int32_t TubeNoDilutionCup = objectError(0x80047BEEu);
inline constexpr int32_t TubeBadLineUp = objectError(0x80047BEFu);
inline constexpr int32_t TubeBadBarcode = objectError(0x80047BF0u);
inline constexpr int32_t TubeNoDilutionFound = objectError(0x80047BF1u);
inline constexpr int32_t TubeCodeUnknown = objectError(0x80047BF2u);
inline constexpr int32_t LotMismatch = objectError(0x80047BF3u);
inline constexpr int32_t ReagentLevelHigh = objectError(0x80047BF4u);
inline constexpr int32_t NoReagentVolume = objectError(0x80047BF5u);
inline constexpr int32_t TestsLow = objectError(0x80047BF6u);
inline constexpr int32_t ReagentLevelNegative = objectError(0x80047BF7u);
inline constexpr int32_t NoReagent = objectError(0x80047BF8u);
inline constexpr int32_t KitExpired = objectError(0x80047BF9u);
inline constexpr int32_t AdjustmentOverdue = objectError(0x80047BFAu);
inline constexpr int32_t KitNeverAdjusted = objectError(0x80047BFBu);
// A measured result that no luminometer tube of the model carries: its temperature history is
// unknown, so it is not finished, and the operator is told instead of the result waiting unseen.
inline constexpr int32_t ResultWithoutTube = objectError(0x80047BFCu);
inline constexpr int32_t TooManyReplicates = objectError(0x80047BFEu);
inline constexpr int32_t AdjustmentInterrupted = objectError(0x80047BFFu);
inline constexpr int32_t AdjustorLevelRepeated = objectError(0x80047C00u);
inline constexpr int32_t IncubatorPositionTaken = objectError(0x80047C01u);
inline constexpr int32_t CupInIncubator = objectError(0x80047C02u);
inline constexpr int32_t AdjustmentWithdrawn = objectError(0x80047C03u);
inline constexpr int32_t DilutionCupLoaded = objectError(0x80047C05u);
inline constexpr int32_t SampleCupLoaded = objectError(0x80047C06u);
inline constexpr int32_t SequenceCorrected = objectError(0x80047C07u);
// A finished sample whose automatic report a stop of the host left unprinted, printed at the next start.
inline constexpr int32_t ReportPrintedLate = objectError(0x80047C08u);
// The same, when its automatic print during the run had failed (a full print folder, no printer).
inline constexpr int32_t ReportPrintedLateAfterFailure = objectError(0x80047C09u);
// A report owed its print that a stop cut between its print and the note of it, found whole where it
// went (the print folder, the printer queue) and noted printed, not printed again.
inline constexpr int32_t ReportFoundPrinted = objectError(0x80047C0Du);
// A host started anew took up the tube positions a stopped one stored (the tubes already loaded), or
// did not, and why.
inline constexpr int32_t TubeModelTakenUp = objectError(0x80047C0Au);
inline constexpr int32_t TubeModelNotTakenUp = objectError(0x80047C0Bu);
// A sample of a stopped run that the analyser's new run interrupted: it waits again for its cup (none of
// its tests measured), or, measured in part, is closed.
inline constexpr int32_t SampleOfStoppedRunClosed = objectError(0x80047C0Cu);
// The automatic report of a sample closed so, printed while the host ran on.
inline constexpr int32_t InterruptedSampleReportPrinted = objectError(0x80047C0Eu);
// The cup of a sample measured before its run was interrupted, played again by the run after: held, and
// each of its readings, kept here with its counts and never stored.
inline constexpr int32_t CupPlayedAgainHeld = objectError(0x80047C0Fu);
inline constexpr int32_t ReadingOfHeldCupKept = objectError(0x80047C10u);
inline constexpr int32_t ReagentTooWarm = objectError(0x80047C12u);
inline constexpr int32_t SystemTooWarm = objectError(0x80047C13u);
inline constexpr int32_t ElectronicsTooWarm = objectError(0x80047C14u);
inline constexpr int32_t LuminometerTooWarm = objectError(0x80047C15u);
inline constexpr int32_t LuminometerTooCold = objectError(0x80047C16u);
inline constexpr int32_t IncubatorTooWarm = objectError(0x80047C17u);
inline constexpr int32_t IncubatorTooCold = objectError(0x80047C18u);
inline constexpr int32_t EqualTemperatureReferences = objectError(0x80047C1Cu);
inline constexpr int32_t TemperatureFailure = objectError(0x80047C1Du);
// A test tube that entered the incubator before the analyser reported its carousel to this host: its
// result waits for its kit (and, should the host end first, is still waiting, with what to do).
inline constexpr int32_t ResultAwaitsKit = objectError(0x80047C1Eu);
// A reading of such a tube, kept with its count on its result until the kit is found.
inline constexpr int32_t ReadingAwaitsKit = objectError(0x80047C1Fu);
// The carousel came: a waiting result found its kit (a reading held for it calculated then).
inline constexpr int32_t KitFoundLate = objectError(0x80047C20u);

// Raises one of the library's numbers; the catching procedure adds its place to the source.
[[noreturn]] inline void raise(int32_t number) {
  throw platform::Error(number, QString(), platform::runtimeErrorDescription(number));
}

}  // namespace frontdesk::FrontdeskError
