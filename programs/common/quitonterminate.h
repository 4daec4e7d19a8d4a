#pragma once
// SIGTERM and SIGINT end a program's event loop cleanly (its windows close, its objects are released):
// the signal handler only writes a byte to a pipe, and the loop quits when it reads it.
namespace common {

// Call once, after the application object exists.
void quitOnTerminate();

}  // namespace common
