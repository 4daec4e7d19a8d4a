#pragma once
// SIGTERM, SIGINT and SIGHUP (a hang-up; not where the program was started to ignore it, as nohup does)
// end a program cleanly whatever it shows: the signal handler only writes a byte to
// a pipe; when the event loop reads it, every running event loop ends (a modal message box's own loop
// too, so a box left open never keeps the program alive), and no event loop starts again afterwards.
// Windows close and objects are released as the program returns from main.
#include <chrono>
#include <optional>

namespace common {

// What a program was started to ignore stays ignored: a hang-up always (nohup); with HangUpAndInterrupt
// a Ctrl-C too (a background job of a script, which the script stops with SIGTERM).
enum class KeptIgnored { HangUp, HangUpAndInterrupt };

// Call once, after the application object exists.
void quitOnTerminate(KeptIgnored kept = KeptIgnored::HangUp);
// Whether a signal asked the program to end (also when it came before the main event loop ran).
bool terminationRequested();
// When the first signal that asked the program to end came (steady clock); none when none came.
std::optional<std::chrono::steady_clock::time_point> terminationRequestedAt();
// The first signal that asked the program to end (SIGTERM, SIGINT or SIGHUP); 0 when none did.
int terminationSignal();
// Ends the program's event loops as the signal does (for tests, and for the start of a program whose
// signal came before its main loop).
void endAllEventLoops();

}  // namespace common
