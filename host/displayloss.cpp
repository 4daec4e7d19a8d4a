/*
 * Installs a Qt message handler that watches for the broken-X11-connection warning. On that
 * warning it writes a stamped line to standard error and ends with _exit and the stored code,
 * which skips exit handlers and static destructors. Every other message goes to the handler
 * installed before, or, if there was none, formatted to standard error.
 */
#include "host/displayloss.h"

#include "host/linestamp.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace host {

namespace {

// Atomic because the handler can read it on the window's thread while endWith stores it on another
// thread.
std::atomic<int> g_exitCode{0};
QtMessageHandler g_previous = nullptr;

// Keeps writing through partial writes, and stops silently on an error or on zero bytes written.
void writeAll(int fd, const QByteArray& text) {
  const char* from = text.constData();
  qsizetype left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, from, static_cast<size_t>(left));
    if (written <= 0) return;
    from += written;
    left -= written;
  }
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (DisplayLoss::isLoss(message)) {
    // Qt calls exit() right after this warning: the process ends here instead, its threads as they are.
    std::fflush(stdout);
    writeAll(STDERR_FILENO, DisplayLoss::line(message).toLocal8Bit() + '\n');
    ::_exit(g_exitCode.load());
  }
  if (g_previous) {
    g_previous(type, context, message);
    return;
  }
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

void DisplayLoss::endWith(int exitCode) {
  g_exitCode = exitCode;
  const QtMessageHandler previous = qInstallMessageHandler(onQtMessage);
  // A second endWith gets onQtMessage back from qInstallMessageHandler and does not store it, so
  // the handler never calls itself; only the exit code changes.
  if (previous != onQtMessage) g_previous = previous;
}

// The test is a prefix match against Qt's wording.
bool DisplayLoss::isLoss(const QString& message) { return message.startsWith(QLatin1String("The X11 connection broke")); }

QString DisplayLoss::line(const QString& qtMessage) {
  return stampedLine(QStringLiteral("the display %1 went away (%2): the host ended at once; what was stored is kept, "
                                    "and the next start goes on from there")
                         .arg(qEnvironmentVariable("DISPLAY"), qtMessage.trimmed()));
}

}  // namespace host
