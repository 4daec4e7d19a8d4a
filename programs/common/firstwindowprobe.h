#pragma once
// A measuring aid for a program's start: with VL_FIRST_WINDOW_PROBE set in the environment (to anything
// but empty or 0), the program says on standard error, once its first window has painted itself with
// the data it loads at start, when that was and how long after the process started, then ends with
// exit code 0. bench/first-window.sh times the programs' starts with it at each size of stored data.
// Without the variable nothing is watched and nothing changes.
//
// The line: "<stamp>  first window <object name> shown with its data at <epoch seconds, 6 decimals>,
// <n> ms after the process started, <c> ms CPU" (the kernel's start time of the process, to 10 ms; the
// CPU time of all the process's threads, which the machine's load moves far less than the wall time).
// After it, what the window shows, so that a run that stood with an empty window is seen: "<stamp>  first
// window <object name> shows <list> <n> rows: <first texts>; <label> "<text>"; ..." for each shown list,
// table and drop-down, and each shown label with a text.
#include <QObject>
#include <QString>

class QWidget;

namespace common {

class FirstWindowProbe : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kVariable = "VL_FIRST_WINDOW_PROBE";

  // Whether the environment asks for the probe.
  static bool asked();
  // Watches `window` when asked(); its first paint reports and ends the event loop with exit code 0.
  static void watch(QWidget& window);
  // Milliseconds since this process started, by the kernel's account (/proc/self/stat); -1 when unknown.
  static double msSinceProcessStart();
  // The CPU time of the process so far (all its threads, user and system), in milliseconds; -1 when unknown.
  static double processCpuMs();
  // The line said when `windowName` has been shown, `sinceStartMs` after the start, at `epochSeconds`,
  // having used `cpuMs` of CPU time.
  static QString line(const QString& windowName, double epochSeconds, double sinceStartMs, double cpuMs);
  // The line of what `window` shows, by object name: each shown list, table and drop-down with its
  // number of rows and the first texts of its first rows, and each shown label with its text.
  static QString shownData(const QWidget& window);
  static constexpr int kShownRows = 5;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit FirstWindowProbe(QWidget& window);
  bool m_reported = false;
};

}  // namespace common
