#pragma once
// The QC graph program ends when the host that started it ends. The program notes its parent's pid at
// start and looks once a second whether it still has that parent: when the parent has gone (the
// process was handed to another), the event loop quits as on SIGTERM and the windows close cleanly.
// Looking at the parent avoids the parent-death signal's catch (it fires when the forking thread of
// the host ends, not the host).
#include <QObject>
#include <QTimer>
#include <sys/types.h>

namespace trendscope {

class ParentWatch : public QObject {
 public:
  // `parent` is the pid read at the very start of the program; 1 or less means there is no host to
  // follow (started by init or a service manager) and nothing is watched.
  explicit ParentWatch(pid_t parent, int intervalMs = 1000);

  bool watching() const { return m_timer.isActive(); }
  // Whether the process has lost the parent it started with.
  static bool parentGone(pid_t parent);

 private:
  void check();
  pid_t m_parent;
  QTimer m_timer;
};

}  // namespace trendscope
