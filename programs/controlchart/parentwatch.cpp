/*
 * Quits the Qt event loop once getppid stops returning the noted pid, checked on a timer and once
 * as the loop starts.
 */
#include "programs/controlchart/parentwatch.h"

#include <QCoreApplication>
#include <unistd.h>

namespace trendscope {

ParentWatch::ParentWatch(pid_t parent, int intervalMs) : m_parent(parent) {
  if (m_parent <= 1) return;
  connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
  m_timer.start(intervalMs);
  // The host may have gone before the loop runs.
  QTimer::singleShot(0, this, [this] { check(); });
}

bool ParentWatch::parentGone(pid_t parent) { return ::getppid() != parent; }

void ParentWatch::check() {
  if (!parentGone(m_parent)) return;
  // Stopping the timer first keeps later ticks from calling quit again.
  m_timer.stop();
  QCoreApplication::quit();
}

}  // namespace trendscope
