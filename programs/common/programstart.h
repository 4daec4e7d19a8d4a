#pragma once
// The start of a program with a window, after its QApplication exists: one copy per user (a second
// start says so on standard error and ends with exit code 3), a clean end on SIGTERM, and the
// configured language read (a failure is shown as a fatal message; exit code 1).
#include "programs/common/singleinstance.h"

#include <QString>
#include <memory>

namespace common {

// The guard to hold while the program runs; nothing, with *exitCode set, when it must not run.
std::unique_ptr<SingleInstance> startWindowProgram(const QString& programName, const QString& description, int* exitCode);

// "yyyy-MM-dd HH:mm:ss" of now, the stamp of the programs' lines on the terminal.
QString timeStamp();

}  // namespace common
