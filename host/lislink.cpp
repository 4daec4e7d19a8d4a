#include "host/lislink.h"

#include "host/linestamp.h"
#include "host/lisline.h"
#include "database/toolbarsupportarchive.h"
#include "lis/manager/factory.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/resultbooking.h"
#include "platform/astm/recorddictionary.h"
#include "platform/core/error.h"

#include <QStringList>

namespace host {

LisLink::LisLink(EventLogBook logBook, std::function<void(const QString&)> print)
    : m_logBook(std::move(logBook)), m_print(std::move(print)) {}

LisLink::~LisLink() { shutDown(); }

void LisLink::say(const QString& text) {
  m_print(stampedLine(QStringLiteral("LIS: ") + text));
}

bool LisLink::start(const QString& givenDevice) {
  if (m_command) return true;
  try {
    if (!strongbox::ToolbarSupportArchive().LISActive()) {
      say(QStringLiteral("no LIS mode configured (IC_LISMode 0): the LIS manager is not started"));
      return false;
    }
    m_counts = {};
    const LisLine line = LisLine::configured(givenDevice);
    m_line = line.description();
    m_lineProblem = line.problem();
    m_logBook.explain(hostlink::LIS_MGR_ERROR_LIS_UNAVAILABLE, lineNote());
    m_channel = platform::EventChannelFactory::CreateEventChannel();
    for (int32_t id = hostlink::LIS_MGR_EVENT_ERROR; id <= hostlink::LIS_MGR_EVENT_SUCCESSFUL_SENDS; ++id)
      m_channel->Subscribe(this, id);
    hostlink::Command::Parts parts;
    parts.device = givenDevice;
    hostlink::Factory::setParts(std::move(parts));
    m_command = hostlink::Factory().Command();
    m_command->StartLIS(m_channel);
  } catch (const platform::Error& e) {
    say(QStringLiteral("the LIS manager could not start %1: %2 (%3)").arg(lineNote(), e.description(), e.source()));
    if (!m_lineProblem.isEmpty()) say(m_lineProblem);
    m_command.reset();
    hostlink::Factory::EndProcess();
    return false;
  }
  // A line that cannot be used is said as what it is, never as a start on it.
  say(m_lineProblem.isEmpty() ? QStringLiteral("LIS manager started %1").arg(lineNote())
                              : QStringLiteral("LIS manager running without a usable line %1: %2").arg(lineNote(), m_lineProblem));
  return true;
}

void LisLink::shutDown() {
  if (!m_command) return;
  // The LIS screen has let go of the channel by now: what the session still publishes (a message the LIS
  // finished as the host stopped) is told here, every error and note in the event log.
  m_errorsToldByScreen = false;
  try {
    m_command->ShutdownLIS();
  } catch (const platform::Error& e) {
    say(QStringLiteral("the LIS session did not end cleanly: %1 (%2)").arg(e.description(), e.source()));
  }
  m_command.reset();
  hostlink::Factory::EndProcess();
  say(QStringLiteral("LIS manager stopped: %1 messages from the LIS, %2 results acknowledged, %3 error events")
          .arg(m_counts.receptions)
          .arg(m_counts.resultsAcknowledged)
          .arg(m_counts.errorEvents));
}

bool LisLink::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  using namespace hostlink;
  switch (lEventID) {
    case LIS_MGR_EVENT_ERROR:
    case LIS_MGR_EVENT_QUERY_ERROR: {
      ++m_counts.errorEvents;
      if (lEventID == LIS_MGR_EVENT_ERROR && m_errorsToldByScreen) break;
      const typeErrorInfo info = vData.value<typeErrorInfo>();
      say((lEventID == LIS_MGR_EVENT_QUERY_ERROR ? QStringLiteral("query ") : QString()) +
          m_logBook.record(info.Number, info.Source, info.AdditionalString).said);
      break;
    }
    case LIS_MGR_EVENT_BEGIN_DATA_RECEIVE:
      ++m_counts.receptions;
      say(QStringLiteral("the LIS begins to send"));
      break;
    case LIS_MGR_EVENT_END_DATA_RECEIVE: say(QStringLiteral("the LIS has ended its message")); break;
    case LIS_MGR_EVENT_QUERY_FOUND: say(QStringLiteral("query answered: sample %1").arg(vData.toInt())); break;
    case LIS_MGR_EVENT_QUERY_NOT_FOUND: say(QStringLiteral("query answered: nothing ordered")); break;
    case LIS_MGR_EVENT_SUCCESSFUL_SENDS: {
      // Keyed by result id; the item says whether the manager has booked it already, or found it owed
      // nothing any more (acknowledged before) and did not send it.
      QStringList ids;
      QStringList notOwed;
      bool booked = false;
      if (const auto sent = platform::astm::RecordDictionary::recordIn(vData))
        for (const auto& [key, item] : *sent) {
          const QString id =
              std::holds_alternative<int32_t>(key) ? QString::number(std::get<int32_t>(key)) : std::get<QString>(key);
          if (item.toString() == QLatin1String(hostlink::ResultBooking::kNotOwed)) {
            notOwed << id;
            continue;
          }
          ids << id;
          booked = booked || item.toString() == QLatin1String(hostlink::ResultBooking::kBooked);
        }
      m_counts.resultsAcknowledged += static_cast<int>(ids.size());
      if (!notOwed.isEmpty())
        say(QStringLiteral("not sent again, the LIS acknowledged them before: results %1").arg(notOwed.join(QStringLiteral(", "))));
      if (!ids.isEmpty() || notOwed.isEmpty())
        say(ids.isEmpty() ? QStringLiteral("results sent, none acknowledged")
                          : QStringLiteral("results acknowledged by the LIS%1: %2")
                                .arg(booked ? QStringLiteral(" and booked") : QString(), ids.join(QStringLiteral(", "))));
      break;
    }
    default: break;
  }
  return true;
}

}  // namespace host
