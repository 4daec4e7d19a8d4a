#pragma once
// A window's display that goes away mid-run. Qt's X11 platform ends the process with exit() from the
// window's thread once its connection breaks; exit() then runs the static destructors while the print
// and LIS threads are still at work, which damages the heap and aborts. Armed, the host ends at that
// moment instead, without running a destructor: a line on standard error naming the display and why,
// and an exit code of its own. What the databases hold stays whole (every write is a transaction),
// the data folder's lock goes with the process, and the next start goes on from there.
#include <QString>

namespace host {

class DisplayLoss {
 public:
  // From now on a broken display connection ends the process with `exitCode`.
  static void endWith(int exitCode);
  // The line said when it happens, for `qtMessage` (Qt's own words for it).
  static QString line(const QString& qtMessage);
  // Whether Qt's message `message` says that the display connection broke.
  static bool isLoss(const QString& message);
};

}  // namespace host
