#include "home/owedprintretry.h"

#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printqueue.h"

namespace frontdesk {

bool OwedPrintRetry::placeTakesJobs() {
  QString whyNot;
  const std::optional<reporting::PrintDestination> where = reporting::PrinterChoice::current(whyNot);
  return where && (where->kind == reporting::PrintDestination::Kind::Folder || !reporting::PrintQueue::refusal(where->name));
}

void OwedPrintRetry::failed(const Key& key, bool onPage) {
  if (onPage) return;
  const auto held = m_reports.find(key);
  if (held == m_reports.end()) {
    m_reports.emplace(key, State::AwaitingPlace);
    return;
  }
  if (held->second == State::PrintingAgain) held->second = State::FailedAgain;
}

std::optional<OwedPrintRetry::State> OwedPrintRetry::state(const Key& key) const {
  const auto held = m_reports.find(key);
  if (held == m_reports.end()) return std::nullopt;
  return held->second;
}

void OwedPrintRetry::beginRound() { m_roundUnderWay = true; }

void OwedPrintRetry::endRound() {
  std::erase_if(m_reports, [](const auto& held) { return held.second == State::PrintingAgain; });
  m_roundUnderWay = false;
}

bool OwedPrintRetry::askThePlace() {
  if (m_reports.empty() || m_roundUnderWay) return false;
  m_roundUnderWay = true;
  return true;
}

std::vector<OwedPrintRetry::Key> OwedPrintRetry::placeAnswered(bool takesJobs) {
  std::vector<Key> again;
  for (auto& [key, state] : m_reports) {
    if (!takesJobs && state == State::FailedAgain) state = State::AwaitingPlace;
    if (takesJobs && state == State::AwaitingPlace) {
      state = State::PrintingAgain;
      again.push_back(key);
    }
  }
  if (again.empty()) m_roundUnderWay = false;
  return again;
}

}  // namespace frontdesk
