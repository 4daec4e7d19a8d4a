#pragma once
// SIGTERM, SIGINT and SIGHUP (a hang-up; not where the program was started to ignore it, as nohup does)
// end a program cleanly whatever it shows: the signal handler only writes a byte to
// a pipe; when the event loop reads it, every running event loop ends (a modal message box's own loop
// too, so a box left open never keeps the program alive), and no event loop starts again afterwards.
// Windows close and objects are released as the program returns from main.
namespace common {

// Call once, after the application object exists.
void quitOnTerminate();
// Whether a signal asked the program to end (also when it came before the main event loop ran).
bool terminationRequested();
// Ends the program's event loops as the signal does (for tests, and for the start of a program whose
// signal came before its main loop).
void endAllEventLoops();

}  // namespace common
