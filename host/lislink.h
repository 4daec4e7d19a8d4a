#pragma once
// The LIS side of the host: when the configuration names an LIS mode (IC_LISMode not none) it
// creates the LIS manager's Factory, takes its command object, starts the session with an LIS event
// channel of its own and writes a time-stamped line for every LIS event (errors also go to the event
// log); at the end it shuts the session down and ends the manager's thread. The line is the
// configured port (IC_LISComPort n is /dev/ttyS<n-1>) or the device named by Paths/LIS_SERIAL_DEVICE, or
// the device given for the run.
//
// LIS events come queued to the thread that started the link: that thread must process its Qt
// events (the instrument session's loop does).
#include "host/eventlogbook.h"
#include "lis/manager/ilismgrcommand.h"
#include "platform/core/eventchannel.h"

#include <QString>
#include <functional>
#include <memory>

namespace host {

struct LisCounts {
  int receptions = 0;         // messages from the LIS (begin of data)
  int resultsAcknowledged = 0;
  int errorEvents = 0;
};

class LisLink : public platform::ISubscriber {
 public:
  LisLink(EventLogBook logBook, std::function<void(const QString&)> print);
  ~LisLink() override;
  LisLink(const LisLink&) = delete;
  LisLink& operator=(const LisLink&) = delete;

  // Starts the session when the LIS is configured; answers whether it runs. Says why it does not, and
  // on which line (and the setting that names it) it runs, and when that line cannot be used, why.
  // givenDevice: the LIS line named for this run alone (the host's --lis-device), never written to the
  // settings; empty: the configured line.
  bool start(const QString& givenDevice = {});
  // Ends the session and the manager's thread; nothing happens when none runs. A reception under way is
  // taken to its end first, and every LIS event still on its way is handled (errors and notes go to the
  // event log, also those the LIS screen told before: call it once the screen has stopped).
  void shutDown();
  bool running() const { return m_command != nullptr; }
  // The command object while the link runs (null otherwise).
  const std::shared_ptr<hostlink::ILISMgrCommand>& command() const { return m_command; }
  const LisCounts& counts() const { return m_counts; }
  // Errors of LIS event 1 are told by the LIS screen layer (once per outage for failing sends): the
  // link then only counts them.
  void setErrorsToldByScreen(bool told) { m_errorsToldByScreen = told; }
  // The LIS event channel of the session (null while the link does not run), for the LIS screen.
  const std::shared_ptr<platform::IEventChannel>& channel() const { return m_channel; }
  // Where the session runs, for the lines of its events: "on the LIS line /dev/ttyS0 (IC_LISComPort 1)".
  QString lineNote() const { return QStringLiteral("on the LIS line %1").arg(m_line); }

  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

 private:
  void say(const QString& text);

  EventLogBook m_logBook;
  std::function<void(const QString&)> m_print;
  std::shared_ptr<platform::IEventChannel> m_channel;
  std::shared_ptr<hostlink::ILISMgrCommand> m_command;
  LisCounts m_counts;
  bool m_errorsToldByScreen = false;
  // The LIS line and the setting that names it, and why it cannot be used (empty when it can).
  QString m_line;
  QString m_lineProblem;
};

}  // namespace host
