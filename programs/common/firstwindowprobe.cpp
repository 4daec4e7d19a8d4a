/*
 * Measures start-up only when the environment variable kVariable is set to anything but "0". The
 * probe is a child of the watched window and waits for its first Paint event. On the next pass of
 * the event loop it writes two lines through ProgramStart::say, then asks the application to exit
 * with code 0. The timing line holds wall-clock time, the time since process start from
 * /proc/self/stat and the process's CPU time. The data line lists each named, visible label, combo
 * box and item view, sorted so that child order does not matter.
 */
#include "programs/common/firstwindowprobe.h"

#include "programs/common/programstart.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace common {

bool FirstWindowProbe::asked() {
  const QByteArray value = qgetenv(kVariable);
  return !value.isEmpty() && value != "0";
}

void FirstWindowProbe::watch(QWidget& window) {
  if (!asked()) return;
  // Owned by the window: it goes with it.
  auto* probe = new FirstWindowProbe(window);
  window.installEventFilter(probe);
}

FirstWindowProbe::FirstWindowProbe(QWidget& window) : QObject(&window) {}

double FirstWindowProbe::msSinceProcessStart() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command's name, which is in brackets and may hold blanks: the start time is
  // field 22, the 20th after the closing bracket, in clock ticks since the boot.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return -1;
  // Skipping the bracket and the blank after it makes fields[0] field 3 and fields[19] field 22.
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  if (fields.size() < 20) return -1;
  bool ok = false;
  // For example, 250000 ticks at 100 per second is 2500 s after boot; with the boot clock at
  // 2503.5 s the result is 3500 ms.
  const double ticks = fields.at(19).toDouble(&ok);
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  timespec now{};
  // Any failure returns -1, which line prints as it is.
  if (!ok || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double nowSeconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  return (nowSeconds - ticks / static_cast<double>(perSecond)) * 1000.0;
}

double FirstWindowProbe::processCpuMs() {
  timespec used{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return -1;
  return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
}

QString FirstWindowProbe::line(const QString& windowName, double epochSeconds, double sinceStartMs, double cpuMs) {
  // The epoch seconds keep six decimals, and the two durations are rounded to whole milliseconds.
  return QStringLiteral("first window %1 shown with its data at %2, %3 ms after the process started, %4 ms CPU")
      .arg(windowName)
      .arg(epochSeconds, 0, 'f', 6)
      .arg(sinceStartMs, 0, 'f', 0)
      .arg(cpuMs, 0, 'f', 0);
}

QString FirstWindowProbe::shownData(const QWidget& window) {
  QStringList lists;
  const auto describe = [](const QString& name, int rows, const std::function<QString(int)>& textOf) {
    QStringList first;
    // At most kShownRows texts are listed, but the count printed is the full row count.
    for (int row = 0; row < std::min(rows, kShownRows); ++row) first << textOf(row);
    return QStringLiteral("%1 %2 rows: %3").arg(name).arg(rows).arg(first.join(QStringLiteral(" | ")));
  };
  for (const QWidget* child : window.findChildren<QWidget*>()) {
    // Visibility is judged relative to the window, so a child counts as long as it would show with
    // the window.
    if (child->objectName().isEmpty() || !child->isVisibleTo(&window)) continue;
    if (const auto* label = qobject_cast<const QLabel*>(child); label && !label->text().isEmpty()) {
      lists << QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text().simplified());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(child)) {
      lists << describe(combo->objectName(), combo->count(), [combo](int row) { return combo->itemText(row); });
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(child); view && view->model()) {
      const QAbstractItemModel* model = view->model();
      const QModelIndex root = view->rootIndex();
      // A row's text is its first non-empty column under the view's root index, or empty when
      // every column is empty.
      lists << describe(view->objectName(), model->rowCount(root), [&](int row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
          const QString text = model->index(row, column, root).data().toString();
          if (!text.isEmpty()) return text;
        }
        return QString();
      });
    }
  }
  lists.sort();
  return QStringLiteral("first window %1 shows %2").arg(window.objectName(), lists.join(QStringLiteral("; ")));
}

bool FirstWindowProbe::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && !m_reported) {
    // The flag is set before scheduling, so paints that arrive before the queued call runs are
    // ignored.
    m_reported = true;
    const QString name = watched->objectName();
    // The name is copied and the window held by QPointer because the window may be gone when the
    // queued call runs.
    const QPointer<QWidget> window = qobject_cast<QWidget*>(watched);
    // Once this paint is done: the window stands drawn with what it loaded.
    QTimer::singleShot(0, this, [name, window] {
      timespec real{};
      ::clock_gettime(CLOCK_REALTIME, &real);
      const double epoch = static_cast<double>(real.tv_sec) + static_cast<double>(real.tv_nsec) / 1e9;
      ProgramStart::say(line(name, epoch, msSinceProcessStart(), processCpuMs()));
      if (window) ProgramStart::say(shownData(*window));
      QCoreApplication::exit(0);
    });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace common
