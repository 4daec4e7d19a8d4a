#include "platform/reporting/printservicecut.h"

namespace reporting {

namespace {
thread_local std::shared_ptr<PrintServiceCut> t_heeded;
}  // namespace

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

void PrintServiceCut::cut(const QString& why) { cutAt(Clock::time_point::min(), why); }

void PrintServiceCut::cutAt(Clock::time_point when, const QString& why) {
  const std::lock_guard lock(m_mutex);
  // The earliest cut holds.
  if (m_why && m_when && *m_when <= when) return;
  m_why = why;
  m_when = when;
}

std::optional<QString> PrintServiceCut::why() const {
  const std::lock_guard lock(m_mutex);
  if (!m_why || !m_when || Clock::now() < *m_when) return std::nullopt;
  return m_why;
}

std::optional<QString> PrintServiceCut::heed() {
  std::optional<QString> cut = why();
  const std::lock_guard lock(m_mutex);
  if (cut) m_heeded = true;
  return cut;
}

bool PrintServiceCut::heeded() const {
  const std::lock_guard lock(m_mutex);
  return m_heeded;
}

}  // namespace reporting
