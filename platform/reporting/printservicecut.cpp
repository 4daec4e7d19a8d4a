/*
 * Keeps, for each thread, which cut its waits on the printer service heed and what it is printing,
 * and lets any thread cut those waits. A thread-local pointer picks the cut, the thread's own or
 * else the program's. Printing and Step each put back what was there before when they end, so they
 * nest. A wait that gives up calls heed(), which records the thread's current print as not made.
 * endEveryThread() cuts the program's cut, waits for the thread pool and turns those records into
 * lines.
 */
#include "platform/reporting/printservicecut.h"

#include <QThreadPool>

#include <utility>

namespace reporting {

namespace {
// Empty for a thread that heeds no cut of its own; ofThisThread() then answers the program's.
thread_local std::shared_ptr<PrintServiceCut> t_heeded;
// Empty while no Printing lives on this thread; heed() then records "a print under way".
thread_local QString t_printing;
}  // namespace

// Swaps the new name in and keeps the old one, so nested Printing scopes put the names back in
// reverse order.
PrintServiceCut::Printing::Printing(QString what) : m_before(std::exchange(t_printing, std::move(what))) {}

PrintServiceCut::Printing::~Printing() { t_printing = std::move(m_before); }

// The cut is fixed when the Step is made, so the step before is put back in the same cut even if
// the thread heeds another one meanwhile.
PrintServiceCut::Step::Step(QString what, bool asking) : m_cut(ofThisThread()) {
  const std::lock_guard lock(m_cut->m_mutex);
  m_before = std::exchange(m_cut->m_doing, Doing{std::move(what), Clock::now(), asking});
}

PrintServiceCut::Step::~Step() {
  const std::lock_guard lock(m_cut->m_mutex);
  m_cut->m_doing = std::move(m_before);
}

std::optional<PrintServiceCut::Doing> PrintServiceCut::doing() const {
  const std::lock_guard lock(m_mutex);
  return m_doing;
}

std::shared_ptr<PrintServiceCut> PrintServiceCut::heedOnThisThread(std::shared_ptr<PrintServiceCut> cut) {
  std::swap(t_heeded, cut);
  return cut;
}

PrintServiceCut* PrintServiceCut::ofThisThread() { return t_heeded ? t_heeded.get() : &ofEveryThread(); }

PrintServiceCut& PrintServiceCut::ofEveryThread() {
  // Never destroyed: a thread may still heed it while the program's statics go.
  static PrintServiceCut* const program = new PrintServiceCut;
  return *program;
}

// time_point::min() lies before any now(), so why() answers at once.
void PrintServiceCut::cut(const QString& why) { cutAt(Clock::time_point::min(), why); }

void PrintServiceCut::cutAt(Clock::time_point when, const QString& why) {
  const std::lock_guard lock(m_mutex);
  // The earliest cut holds.
  if (m_why && m_when && *m_when <= when) return;
  // For example, a cut at t=5 after one at t=10 replaces it, while one at t=20 is dropped.
  m_why = why;
  m_when = when;
}

std::optional<QString> PrintServiceCut::why() const {
  const std::lock_guard lock(m_mutex);
  // A cut set for a later time says nothing until the clock reaches it.
  if (!m_why || !m_when || Clock::now() < *m_when) return std::nullopt;
  return m_why;
}

std::optional<QString> PrintServiceCut::heed() {
  // why() takes the mutex itself and std::mutex is not recursive, so it is asked before the lock
  // below.
  std::optional<QString> cut = why();
  const std::lock_guard lock(m_mutex);
  if (cut) {
    m_heeded = true;
    // t_printing belongs to the calling thread, so the name recorded is that of the thread that
    // gives up, not of the one that cut.
    const QString what = t_printing.isEmpty() ? QStringLiteral("a print under way") : t_printing;
    if (!m_notPrinted.contains(what)) m_notPrinted << what;
  }
  return cut;
}

QStringList PrintServiceCut::notPrinted() const {
  const std::lock_guard lock(m_mutex);
  return m_notPrinted;
}

QStringList PrintServiceCut::endEveryThread(const QString& why) {
  PrintServiceCut& cut = ofEveryThread();
  cut.cut(why);
  // Only the pool's work is waited for, and threads that heed a cut of their own are not cut here.
  QThreadPool::globalInstance()->waitForDone();
  // The earliest cut holds, so a reason given by an earlier cut is the one reported.
  const QString said = cut.why().value_or(why);
  QStringList lines;
  for (const QString& what : cut.notPrinted()) lines << QStringLiteral("%1 was not made: %2").arg(what, said);
  return lines;
}

bool PrintServiceCut::heeded() const {
  const std::lock_guard lock(m_mutex);
  return m_heeded;
}

}  // namespace reporting
