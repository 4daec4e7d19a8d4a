#pragma once
// Waiting on the calling thread for work that runs on another (a window's load or print) and tells its
// end by an event (a future watcher's finished): the thread sleeps until an event comes, handles it and
// looks again. A wait that handled events with a time limit would return at once whenever none is
// pending and so spin: the waiting thread's CPU would count as the work's, and on a loaded machine it
// would take CPU from the work it waits for.
#include <QCoreApplication>
#include <QEventLoop>

namespace vlbench {

template <typename Done>
void waitUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace vlbench
