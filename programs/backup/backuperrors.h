#pragma once
// The error numbers of the backup program and the text numbers of their descriptions.
#include "platform/core/error.h"

#include <cstdint>

namespace safekeep {

namespace BackupError {
// The files to copy do not fit into the free space of the backup folder's file system (text 1225).
inline constexpr int32_t NotEnoughSpace = platform::objectError(0x80047D53u);
// The configuration table has no row, so test mode cannot be asked (text 1226).
inline constexpr int32_t NoConfiguration = platform::objectError(0x80047D54u);
// MaxBackups outside 1 to 10 (text 1224 above, 1247 below).
inline constexpr int32_t BackupsOutOfRange = platform::objectError(0x80047D55u);
// A day count of the retention settings outside 1 to 999 (text 1246).
inline constexpr int32_t RetentionOutOfRange = platform::objectError(0x80047D56u);
// A file could not be copied into the backup folder (text 2475 with the file, the copy and the reason).
inline constexpr int32_t CopyFailed = platform::objectError(0x80047D57u);
// A backup run was asked for while another was going on in the program (text 2890).
inline constexpr int32_t RunInProgress = platform::objectError(0x80047D58u);
// The run was asked to stop (the program was asked to end) and stopped before its next step (text 2891).
inline constexpr int32_t RunStopped = platform::objectError(0x80047D59u);
// Another run (of another account, or with another temporary folder) holds the backup folder (text 2912).
inline constexpr int32_t FolderInUse = platform::objectError(0x80047D5Au);
}  // namespace BackupError

namespace BackupText {
inline constexpr int32_t TooManyBackups = 1224;
inline constexpr int32_t NotEnoughSpace = 1225;
inline constexpr int32_t NoConfiguration = 1226;
inline constexpr int32_t RetentionOutOfRange = 1246;
inline constexpr int32_t TooFewBackups = 1247;
inline constexpr int32_t CopyFailed = 2475;
inline constexpr int32_t RunCopiesNotRemoved = 2477;
inline constexpr int32_t NoRunCopyMade = 2850;
inline constexpr int32_t RunCopyRemoved = 2851;
inline constexpr int32_t RunCopiesRemoved = 2852;  // with the count
inline constexpr int32_t RunInProgress = 2890;
inline constexpr int32_t RunStopped = 2891;
inline constexpr int32_t RunCopiesKept = 2892;
// The run's progress lines.
inline constexpr int32_t ProgressTestMode = 2893;
inline constexpr int32_t ProgressSpace = 2894;
inline constexpr int32_t ProgressCopying = 2895;
inline constexpr int32_t ProgressCopiedWhole = 2896;
inline constexpr int32_t ProgressCopiedPages = 2897;
inline constexpr int32_t ProgressCopyRemoved = 2898;
inline constexpr int32_t ProgressLeftoverRemoved = 2899;
inline constexpr int32_t ProgressOldCopyDeleted = 2900;
inline constexpr int32_t ProgressPurging = 2901;
inline constexpr int32_t ProgressPurgedPatientResults = 2902;
inline constexpr int32_t ProgressPurgedOtherResults = 2903;
inline constexpr int32_t ProgressPurgedRawData = 2904;
inline constexpr int32_t ProgressPurgedAdjustments = 2905;
inline constexpr int32_t ProgressPurgedEvents = 2906;
inline constexpr int32_t ProgressPurgedUnusedLots = 2915;  // inactive kit lots, inactive control lots
inline constexpr int32_t ProgressCompacting = 2907;
inline constexpr int32_t ProgressNotCompacted = 2908;  // the database, its free pages, its pages, the ratio
inline constexpr int32_t ProgressCompactingPrevented = 2909;
// What a run stopped in its clean-up or its compaction made.
inline constexpr int32_t RunStoppedInCleanup = 2910;
inline constexpr int32_t RunStoppedInCompaction = 2911;  // databases compacted, databases
inline constexpr int32_t FolderInUse = 2912;              // the folder
// The clock against the newest moment the main database holds, at the clean-up.
inline constexpr int32_t ProgressClockBehind = 2913;    // the clock, the newest moment stored
inline constexpr int32_t ProgressClockFarAhead = 2914;  // the clock, the days ahead, the newest moment stored
// The rotation, where the order of the folder's runs cannot be told.
inline constexpr int32_t ProgressRunOrderUnknown = 2916;  // the runs whose place cannot be told, the backup folder
// Runs under the data folder's id that it did not make: the backup folder, the id, the runs, the folder's new id.
inline constexpr int32_t ProgressFolderIdRenewed = 2917;
// What the purge held back: no previous run recorded (the rows held, the tables); runs recorded after the
// database's state (a restore); rows stamped older than the retention that the runs place after a run made
// before them (the rows, what can act on them); rows the clock's story cannot place (the rows, the step's
// two moments, what can act on them).
inline constexpr int32_t ProgressPurgeNoPreviousRun = 2940;
inline constexpr int32_t ProgressPurgeHeldByOrder = 2941;
inline constexpr int32_t ProgressPurgeHeldByClock = 2942;
// How a person lets the held purge go on (the window's control, 2945); the window's control; a run that
// let it go (the clock, the rows it took beyond the record).
inline constexpr int32_t HowToLetHeldPurgeGo = 2943;
inline constexpr int32_t ProgressHeldPurgeLetGo = 2944;
inline constexpr int32_t LetHeldPurgeGo = 2945;
inline constexpr int32_t ProgressPurgeRestoredSince = 2946;
// A first run whose purge was let go on (the rows made before it that went).
inline constexpr int32_t ProgressPurgeNoPreviousRunLetGo = 2947;
// What a let-go purge takes beyond the record, said before it goes: the rows, the table, the run they
// were made before; the rows and the table of one with no run recorded.
inline constexpr int32_t ProgressLetGoTaking = 2948;
inline constexpr int32_t ProgressLetGoTakingNoRun = 2949;
// A long purge's progress: the table, the rows purged, the rows to go in all.
inline constexpr int32_t ProgressPurgedSoFar = 2950;
// A run ended by a signal during the purge: the signal, the rows purged.
inline constexpr int32_t ProgressEndedInPurge = 2951;
// The purge stopped by another program's hold of the write lock: the rows purged, the database, why.
inline constexpr int32_t ProgressPurgeLockHeld = 2952;
// What can act on rows a purge held back: a let-go takes some of them (how many, how to let it go); none
// does (the days that pass place them past the retention).
inline constexpr int32_t HeldPurgeLetGoTakes = 2953;
inline constexpr int32_t HeldPurgeGoesByItself = 2954;
// A let-go run that took no row beyond the record (the clock).
inline constexpr int32_t ProgressHeldPurgeLetGoTookNone = 2955;
// Rows held back by a step ahead of more than a day not yet confirmed (the rows, the step's two moments).
inline constexpr int32_t ProgressPurgeHeldUnconfirmed = 2956;
// A table's purge done: the table, the rows it took.
inline constexpr int32_t ProgressPurgedTable = 2957;
}  // namespace BackupText

// Errors of the runtime that the file steps raise.
namespace FileError {
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t PathFileAccess = 75;
inline constexpr int32_t PathNotFound = 76;
}  // namespace FileError

}  // namespace safekeep
