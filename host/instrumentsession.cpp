#include "host/instrumentsession.h"

#include "host/analyserlookout.h"
#include "host/eventlogbook.h"
#include "host/linestamp.h"
#include "instrument/iperror.h"
#include "instrument/ipfactory.h"
#include "instrument/messagehandler.h"
#include "instrument/recordbuilder.h"
#include "instrument/singletons.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/enginefailure.h"
#include "platform/reporting/printerchoice.h"
#include "platform/serial/commwrapperfactory.h"
#include "platform/serial/serialerror.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace host {

namespace {
constexpr int kSliceMs = 100;
// The analyser numbers its status messages 0 to 255, then from 0 again; a run's first is 1.
constexpr int kStatusNumbers = 256;
constexpr int kFirstStatusNumber = 1;
// At most this many messages of a session lie after the last one whose tube positions were stored.
constexpr int kComingAgainAtMost = 8;

bool onShortPage(globals::enumReportName report) {
  return report == globals::PatientShort || report == globals::PatientZEP;
}

// Where the manager's last print went, in words; empty when it does not know.
QString placeOfLastPrint(const frontdesk::IHomeReportManager& manager) {
  const std::optional<reporting::PrintDestination> where = manager.LastDestination();
  return where ? reporting::PrinterChoice::describe(*where) : QString();
}

// The end of a "report printed" line: where the report went, when known.
QString printedTo(const QString& where) { return where.isEmpty() ? QString() : QStringLiteral("; printed to ") + where; }

// Counts and announces every report HomeMain prints, then hands it on to the report writer. A sample
// for the short patient page is announced with its page, when the writer says the page was written.
class AnnouncingReportManager : public frontdesk::IHomeReportManager {
 public:
  AnnouncingReportManager(std::shared_ptr<frontdesk::IHomeReportManager> inner, InstrumentSession& session)
      : m_inner(std::move(inner)), m_session(session) {}
  void NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) override {
    m_inner->NumberOfCycles(nInstrumentCycle, nWaitMinutes);
  }
  // Called where HomeMain's prints run (a worker thread): what is announced is said on the session's.
  void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, double dtStart, double dtEnd) override {
    m_inner->PrintReport(enReportName, lRecordID, dtStart, dtEnd);
    if (!onShortPage(enReportName))
      m_session.onSessionThread([session = &m_session, enReportName, lRecordID, where = placeOfLastPrint(*m_inner)] {
        session->reportPrinted(enReportName, lRecordID, where);
      });
  }
  void TimerUpdate() override { m_inner->TimerUpdate(); }
  void FlushPatientBuffer() override { m_inner->FlushPatientBuffer(); }
  void SetSamplesWritten(SamplesWritten listener) override {
    if (!listener) {
      m_inner->SetSamplesWritten({});
      return;
    }
    m_inner->SetSamplesWritten([this, listener](globals::enumReportName report, const std::vector<int32_t>& sampleIds) {
      listener(report, sampleIds);
      if (onShortPage(report))
        m_session.onSessionThread([session = &m_session, report, sampleIds, where = placeOfLastPrint(*m_inner)] {
          session->pagePrinted(report, sampleIds, where);
        });
    });
  }
  void SetSamplesNotWritten(SamplesNotWritten listener) override { m_inner->SetSamplesNotWritten(std::move(listener)); }
  void SetPrintBeginning(PrintBeginning listener) override { m_inner->SetPrintBeginning(std::move(listener)); }
  QString LastFailure() const override { return m_inner->LastFailure(); }
  std::optional<reporting::PrintDestination> LastDestination() const override { return m_inner->LastDestination(); }

 private:
  std::shared_ptr<frontdesk::IHomeReportManager> m_inner;
  InstrumentSession& m_session;
};
}  // namespace

// The host's screen: it hears HomeMain's screen events and reads what they announce.
class InstrumentSession::ScreenListener : public platform::ISubscriber {
 public:
  explicit ScreenListener(InstrumentSession& session) : m_session(session) {}
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override {
    if (lEventID == platform::kErrorEventId) {
      m_session.onErrorEvent(vData.value<platform::ErrorEventData>());
    } else {
      m_session.onScreenEvent(lEventID, vData);
    }
    return true;
  }

 private:
  InstrumentSession& m_session;
};

InstrumentSession::InstrumentSession(SessionOptions options, std::function<void(const QString&)> print)
    : m_options(std::move(options)), m_print(std::move(print)), m_screenListener(std::make_unique<ScreenListener>(*this)) {}

InstrumentSession::~InstrumentSession() { shutDown(); }

void InstrumentSession::say(const QString& text) {
  m_print(stampedLine(text));
}

int InstrumentSession::run(const std::function<bool()>& stop) {
  using platform::serial::CommWrapper;
  if (stop()) return kFinished;
  const auto wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(CommWrapper::kModeSerialPort);
  wrapper->setPortMode(1);
  // The line away is one event when it goes and one when it is back or given up, each naming it.
  wrapper->setLineLossToldByOwner(true);
  wrapper->PortSettings().setDevicePath(m_options.devicePath);
  try {
    wrapper->PortSettings().setSettingsText(m_options.settingsText);
  } catch (const platform::Error& e) {
    say(QStringLiteral("Cannot use the line settings %1: %2").arg(m_options.settingsText, e.description()));
    return kPortFailed;
  }
  if (!wrapper->OpenPort()) {
    say(QStringLiteral("Cannot open %1: %2").arg(m_options.devicePath, wrapper->lastError()));
    return kPortFailed;
  }
  say(QStringLiteral("Opened %1").arg(m_options.devicePath));
  m_wrapper = wrapper;
  instrument::Singletons::setStopAsked(stop);
  // However the session ends, the stop it was handed is not asked after it.
  const auto forgetStop = qScopeGuard([] { instrument::Singletons::setStopAsked({}); });

  m_errorChannel = platform::EventChannelFactory::CreateEventChannel();
  m_screenChannel = platform::EventChannelFactory::CreateEventChannel();
  m_newDataChannel = platform::EventChannelFactory::CreateEventChannel();
  m_errorChannel->Subscribe(m_screenListener.get(), platform::kErrorEventId);
  for (int32_t id : {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16}) m_screenChannel->Subscribe(m_screenListener.get(), id);
  if (m_options.screenChannelReady) m_options.screenChannelReady(*m_screenChannel);

  if (const std::optional<int> ended = startInstrumentSide(stop)) {
    if (*ended == kFinished) {
      noteStop(stop);
      shutDown();
    }
    return *ended;
  }

  const auto done = [&] {
    return stop() || m_notStored || (m_options.cycles > 0 && thisRunsMessages() >= m_options.cycles);
  };
  using Clock = std::chrono::steady_clock;
  AnalyserLookout lookout(std::chrono::seconds(m_options.silenceSeconds), Clock::now());
  auto lastMessages = m_counts.statusMessages;
  auto lastAsked = lookout.quietSince();
  // While an analyser waits to be taken up (the instrument side released): when the link test is tried next.
  Clock::time_point nextTakeUpTry = Clock::time_point::min();
  const auto sayNoAnswer = [&](AnalyserLookout::Finding finding, Clock::time_point now) {
    if (finding != AnalyserLookout::Finding::FirstNoAnswer) return;
    say(QStringLiteral("The analyser has sent no status message for %1 s and does not answer the link test: it is "
                       "switched off, or its line is cut. The host looks for it every %2 s and takes it up once it "
                       "answers; it stops once the analyser was silent for %3 s.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(now - lookout.quietSince()).count())
            .arg(AnalyserLookout::kLookEvery.count())
            .arg(m_options.silenceSeconds));
  };
  // The analyser's start steps run again: nothing while the host goes on (taken up, or waiting for it to
  // answer), else how the session ends.
  const auto takeUp = [&](const QString& why) -> std::optional<int> {
    m_takeUpWhy = why;
    const std::optional<int> ended = takeUpAgain(stop);
    const auto now = Clock::now();
    if (!m_home && !ended) {
      nextTakeUpTry = now + AnalyserLookout::kLookEvery;
      sayNoAnswer(lookout.looked(false, now), now);
      return std::nullopt;
    }
    lookout.takenUp(now);
    lastAsked = now;
    lastMessages = m_counts.statusMessages;
    return ended;
  };
  // The status messages counted since they were last heard, heard now (one held while the numbers before it
  // are asked for, as held): whether there were any.
  const auto heardSinceLast = [&](Clock::time_point now) {
    if (m_counts.statusMessages == lastMessages) return false;
    lastMessages = m_counts.statusMessages;
    // A message held while the numbers before it are asked for is no message taken: an analyser taken
    // up whose new run's first message shows a gap to the old run's number is not taken up again while
    // the handler's asks run to their give-up.
    if (m_command && m_command->HoldsMessageWhileAskingForAGap())
      lookout.heardHeld(now);
    else
      lookout.heard(now);
    return true;
  };
  int outcome = kFinished;
  while (!done()) {
    // A turn of the host's that takes much longer than its slice (its own work, a slow flush, or its
    // process not run on a busy machine) did not read the line meanwhile: that time is no silence of the
    // analyser's.
    const auto turnBegan = Clock::now();
    if (wrapper->isOpen())
      wrapper->processUntil(done, kSliceMs);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    // Not once more when done: handling this thread's events could take in a status message past the limit.
    if (done()) break;
    // Events queued to this thread (the LIS manager's) are handled between slices.
    QCoreApplication::processEvents();
    sayWhatWasPrinted();
    if (m_options.betweenMessages && !done()) m_options.betweenMessages();
    const auto now = Clock::now();
    lookout.hostHeldUp(now - turnBegan - std::chrono::milliseconds(kSliceMs));
    if (!wrapper->isOpen()) {
      // The line went away (a cable, an adapter unplugged): the run goes on once it is back.
      if (!openLineAgain(*wrapper, now)) {
        if (now - *m_lineLostAt <= std::chrono::seconds(m_options.silenceSeconds)) continue;
        sayLineGone(now);
        outcome = kLineGone;
        break;
      }
      // Whatever analyser is behind the line now, and whatever it did meanwhile (its run went on, it was
      // switched off and on, another analyser took its place), nothing it sends is taken as the run's
      // until it is taken up as at a start: the messages after the last one taken are asked for, and its
      // answer tells whether the run goes on. The silence counts from now.
      releaseInstrumentSide();
      m_takeUpWhy = QStringLiteral("its line was away");
      nextTakeUpTry = Clock::time_point::min();
      lookout.heard(now);
      continue;
    }
    // What the turn took in is heard before the silence is judged.
    if (lookout.silent(now) && !heardSinceLast(now)) {
      say(lookout.silenceLine(now));
      outcome = kSilent;
      break;
    }
    if (!m_home) {
      // An analyser to take up that has not answered yet: looked for every little while.
      if (now < nextTakeUpTry) continue;
      nextTakeUpTry = now + AnalyserLookout::kLookEvery;
      if (!analyserAnswers()) {
        sayNoAnswer(lookout.looked(false, now), now);
        continue;
      }
      if (const std::optional<int> ended = takeUp(m_takeUpWhy)) {
        outcome = *ended;
        break;
      }
      continue;
    }
    // A numbering that begins again at 1 proves a new run as a take-up does: the analyser is taken up.
    if (const std::optional<int> after = m_command ? m_command->NumberedAfreshAfter() : std::nullopt) {
      if (const std::optional<int> ended =
              takeUp(QStringLiteral("its status messages are numbered from 1 again after message %1: it was switched "
                                    "off and on and began a new run")
                         .arg(*after))) {
        outcome = *ended;
        break;
      }
      continue;
    }
    if (heardSinceLast(now)) continue;
    // An ask's number byte is read as a command by an analyser in its start-up monitor ("G" begins a
    // run, "L" a download): such an ask goes only to an analyser that does not answer the link test (one
    // running still); one that answers is taken up instead, as below.
    bool answeredBeforeAsking = false;
    if (now - lookout.quietSince() > m_quiet && now - lastAsked > m_quiet) {
      lastAsked = now;
      answeredBeforeAsking = m_command && m_command->NextAskReadsAsMonitorCommand() && analyserAnswers();
      if (!answeredBeforeAsking) askForTheNextMessage(m_resumed && m_counts.statusMessages == m_messagesAtStart, m_quiet);
    }
    if ((!answeredBeforeAsking && !lookout.dueToLook(now, m_quiet)) || done()) continue;
    // A running analyser sends a message every cycle: one that answers while it sends none waits in its
    // start-up monitor for a workstation's run command.
    const bool answered = answeredBeforeAsking || analyserAnswers();
    const auto lookedAt = Clock::now();
    const auto quietSeconds = std::chrono::duration_cast<std::chrono::seconds>(lookedAt - lookout.quietSince()).count();
    const AnalyserLookout::Finding finding = lookout.looked(answered, lookedAt);
    sayNoAnswer(finding, lookedAt);
    if (finding != AnalyserLookout::Finding::TakeUp) continue;
    if (const std::optional<int> ended =
            takeUp(QStringLiteral("it answers the link test but has sent no status message for %1 s: its run ended, or "
                                  "it was switched off and on and waits in its start-up monitor")
                       .arg(quietSeconds))) {
      outcome = *ended;
      break;
    }
  }
  if (m_notStored) {
    say(notStoredLine());
    outcome = kNotStored;
  }
  noteStop(stop);
  m_messageLeftByStop = instrument::Singletons::messageLeftByStop();
  shutDown();
  return outcome;
}

std::optional<int> InstrumentSession::startInstrumentSide(const std::function<bool()>& stop) {
  connectProxy();
  if (!m_manager->InitIPComm()) {
    say(QStringLiteral("The analyser did not answer the link test"));
    return kNoLink;
  }
  say(QStringLiteral("Link test passed"));
  m_command = instrument::IPFactory().CreateCommand();
  for (const QString& file : m_options.programFiles) {
    if (stop()) return kFinished;
    if (!m_command->DownloadFile(file)) {
      say(QStringLiteral("Download of %1 failed").arg(file));
      return kDownloadFailed;
    }
    say(QStringLiteral("Downloaded %1").arg(file));
  }

  if (stop()) return kFinished;
  frontdesk::HomeReportManagerMaker::Install([this] {
    return std::make_shared<AnnouncingReportManager>(frontdesk::HomeReportManagerMaker::CreateDefault(), *this);
  });
  try {
    m_home = std::make_unique<frontdesk::HomeMain>();
  } catch (const platform::Error& e) {
    say(QStringLiteral("The home screen layer could not start: %1 %2 (%3)")
            .arg(EventLogBook::hexNumber(e.number()), e.description(), e.source()));
    return kHomeFailed;
  }
  // The analyser's messages are answered while a print waits on the printer service.
  m_home->PrintOffThread();
  m_home->Mode(m_options.mode);
  m_home->UserID(m_options.userId);
  const int interrupted = samplesInProcess();
  if (interrupted > 0) {
    m_home->RecoveryModeON(true);
    say(QStringLiteral("%1 samples are still in process from a run that did not end: recovery mode (a result whose "
                       "tube was loaded before this start is stored without that tube's temperature history, and the "
                       "event log says so)")
            .arg(interrupted));
  }
  // The analyser answers a request for a message it gave up while no host answered: whenever the stopped
  // host's number is of the run, the messages after it are asked for, whether or not a sample was in
  // process yet (a stop in the run's first cycle leaves none).
  m_resumed = resumeStatusNumbering(interrupted > 0);
  m_messagesAtStart = m_counts.statusMessages;
  m_home->EventChannelForErrorMonitor(m_errorChannel);
  m_home->EventChannelForScreen(m_screenChannel);
  m_home->IPCommand(m_command);
  m_home->EventChannel(m_newDataChannel);
  // After HomeMain, so that the progress line of a status message follows its handling.
  m_rawMessageCookie = m_newDataChannel->Subscribe(this, instrument::RawMessage);
  m_resultInfoCookie = m_newDataChannel->Subscribe(this, instrument::ResultInfo);
  if (m_options.newDataChannelReady && !std::exchange(m_newDataChannelHandedOut, true))
    m_options.newDataChannelReady(*m_newDataChannel);
  say(QStringLiteral("Home screen layer started (mode %1, cycle %2 s)").arg(m_options.mode).arg(m_home->CycleFrequency()));
  // What a finished patient sample sets off (its ratio rows, its follow-up sample) and a stop cut off
  // is done before the late reports, so that they show it.
  if (const int owed = m_home->DoOwedSampleSteps(); owed > 0)
    say(QStringLiteral("%1 finished samples had their ratio and follow-up step done now: a stop came between their "
                       "last result and that step")
            .arg(owed));
  // A sample or adjustment that finished while a stopped host still held its screen event, a sample
  // whose short patient page a stop cut, or one whose print failed during the run, has never been printed.
  // Their prints go where the run's go, so the analyser is answered while the printer service holds them;
  // the count is said once the last of them ran.
  m_home->PrintMissedReports(stop, [this](int late) {
    if (late > 0)
      say(QStringLiteral("%1 automatic reports printed late: a stop came before their print or their print had failed "
                         "(the event log names each, and why)")
              .arg(late));
  });
  sayWhatWasPrinted();
  if (stop()) return kFinished;

  // Kept before the run command goes: a stop before any of the run's messages is stored leaves the next
  // start to ask for them from the run's first.
  if (!m_resumed) m_home->NoteRunCommand();
  m_command->SetIPMode(instrument::RUN);
  say(QStringLiteral("Run mode"));
  m_quiet = quietLine();
  return std::nullopt;
}

std::optional<int> InstrumentSession::takeUpAgain(const std::function<bool()>& stop) {
  say(QStringLiteral("The analyser is taken up again as at a start (%1): link test, program downloads, home screen "
                     "layer, run command; the messages after the last one taken are asked for, and the analyser's "
                     "answer tells whether its run goes on or a new one began")
          .arg(m_takeUpWhy));
  // The prints in hand are the host's own (a run's last reports): the take-up waits for them, each
  // within its own wait on the printer service, so that the layer is released whole. A stop cuts the wait.
  // What the layer still holds (the last results' and samples' screen events, whose prints start when
  // they are handed on) is handed on first, so that the wait covers those prints too.
  if (m_home) m_home->HandOverQueuedEvents();
  while (m_home && !m_home->PrintsFinished(std::chrono::milliseconds(kSliceMs))) {
    if (stop()) return kFinished;
    QCoreApplication::processEvents();
  }
  releaseInstrumentSide();
  // Taken up after message 1 began a new run, the count is that run's already; otherwise the messages
  // heard from here are a new run's, should the analyser's answer prove one.
  if (m_lastBeganRun)
    m_sinceTakeUp.reset();
  else
    m_sinceTakeUp.emplace();
  if (m_printsLeftRunning) {
    say(QStringLiteral("Stopping: the analyser cannot be taken up while the print thread holds the home screen layer; "
                       "start the host again: the start takes the analyser up"));
    return kHomeFailed;
  }
  const std::optional<int> ended = startInstrumentSide(stop);
  // The messages this session counted after the one the start resumed after are asked for again, and
  // the last one counted comes again when the line took its acknowledgement with it.
  m_comingAgain.clear();
  if (!ended && m_resumedAfter && m_lastCountedNumber) {
    const int handledAfter = (*m_lastCountedNumber - *m_resumedAfter + kStatusNumbers) % kStatusNumbers;
    if (handledAfter <= kComingAgainAtMost)
      for (int i = 0; i <= handledAfter; ++i) m_comingAgain.push_back((*m_resumedAfter + i) % kStatusNumbers);
  }
  if (ended == kNoLink) {
    // Gone again before its start steps ran: looked for again, as before.
    releaseInstrumentSide();
    return std::nullopt;
  }
  if (ended && *ended != kFinished)
    say(QStringLiteral("Stopping: the analyser could not be taken up again; start the host again once it is seen to"));
  return ended;
}

bool InstrumentSession::analyserAnswers() {
  if (!m_manager) connectProxy();
  return m_manager->AnswersLinkTest();
}

void InstrumentSession::connectProxy() {
  instrument::IPFactory factory;
  instrument::IPFactory::setTimings(m_options.timings);
  m_manager = factory.CreateManager();
  m_manager->setErrorChannel(m_errorChannel);
  m_manager->setNewDataChannel(m_newDataChannel);
  m_manager->setCommWrapper(m_wrapper);
}

QString InstrumentSession::notStoredLine() const {
  const QString database =
      m_options.mainDatabasePath.isEmpty() ? QStringLiteral("the main database") : m_options.mainDatabasePath;
  const QString cause = m_storeFailure ? m_storeFailure->whatToLookAt()
                                       : QStringLiteral("the event log names the error");
  return QStringLiteral("Stopping: what the analyser sent could not be stored in %1: %2. The message was not "
                        "acknowledged and the analyser keeps it; start the host again once that is seen to.")
      .arg(database, cause);
}

bool InstrumentSession::openLineAgain(platform::serial::CommWrapper& wrapper, std::chrono::steady_clock::time_point now) {
  if (!m_lineLostAt) {
    m_lineLostAt = now;
    m_lineTriedAt.reset();
    m_lineRefused = wrapper.lastError();
    say(QStringLiteral("The analyser's line %1 went away (%2): it is opened again once the same device is back at %1, "
                       "and the analyser behind it is taken up")
            .arg(m_options.devicePath, m_lineRefused));
    logLineEvent(platform::serial::SerialError::ReadFailed,
                 QStringLiteral("The analyser's line %1 went away: %2; it is tried again every second for %3 s")
                     .arg(m_options.devicePath, m_lineRefused)
                     .arg(m_options.silenceSeconds));
  }
  if (m_lineTriedAt && now - *m_lineTriedAt < kLineRetry) return false;
  m_lineTriedAt = now;
  if (!wrapper.OpenPort()) {
    // Said once, and again only when the reason changes.
    if (wrapper.lastError() != m_lineRefused) {
      m_lineRefused = wrapper.lastError();
      say(QStringLiteral("The analyser's line %1 is not opened again: %2").arg(m_options.devicePath, m_lineRefused));
    }
    return false;
  }
  say(QStringLiteral("The analyser's line %1 is back, the same device: opened again after %2 s; the analyser behind it "
                     "is taken up, and the messages it sent meanwhile are asked for")
          .arg(m_options.devicePath)
          .arg(std::chrono::duration_cast<std::chrono::seconds>(now - *m_lineLostAt).count()));
  logLineEvent(platform::serial::SerialError::LineBack,
               QStringLiteral("The analyser's line %1 is back after %2 s, opened again as the line it was")
                   .arg(m_options.devicePath)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(now - *m_lineLostAt).count()));
  m_lineLostAt.reset();
  return true;
}

void InstrumentSession::sayLineGone(std::chrono::steady_clock::time_point now) {
  say(QStringLiteral("Stopping: the analyser's line %1 went away %2 s ago and is not back as the same device (%3). The "
                     "run is not finished: the analyser keeps what it sent; start the host again once the line is "
                     "back, and the restart asks the analyser for what it missed and finishes the run.")
          .arg(m_options.devicePath)
          .arg(std::chrono::duration_cast<std::chrono::seconds>(now - *m_lineLostAt).count())
          .arg(m_lineRefused));
  logLineEvent(platform::serial::SerialError::OpenFailed,
               QStringLiteral("The analyser's line %1 was not back within %2 s: %3; the host stopped (a restart once the "
                              "line is back finishes the run)")
                   .arg(m_options.devicePath)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(now - *m_lineLostAt).count())
                   .arg(m_lineRefused));
}

void InstrumentSession::logLineEvent(int32_t number, const QString& text) {
  logEvent(number, QStringLiteral("Host|AnalyserLine"), text);
}

void InstrumentSession::logEvent(int32_t number, const QString& source, const QString& text) {
  const LoggedEvent event = EventLogBook(m_options.errorsDatabasePath, m_options.languagesDatabasePath, m_options.userId)
                                .record(number, source, text);
  m_counts.events.add(event.severity);
  say(event.line);
}

bool InstrumentSession::resumeStatusNumbering(bool recovery) {
  m_resumedAfter.reset();
  const std::optional<int> last = m_home->StoppedRunMessageNumber();
  if (!last) {
    if (!m_home->StoppedRunBegunWithoutMessage()) return false;
    // The analyser numbers a run's messages from 1 and keeps them: those it sent while no host answered
    // (or that a stop left unanswered) come again; one it no longer holds is given up and said.
    const int beforeTheFirst = (kFirstStatusNumber + kStatusNumbers - 1) % kStatusNumbers;
    m_command->ResumeStatusNumbering(beforeTheFirst);
    m_resumedAfter = beforeTheFirst;
    say(QStringLiteral("The stopped host sent the run command and stored none of the run's status messages: they are "
                       "asked for from the run's first (number %1)")
            .arg(kFirstStatusNumber));
    return true;
  }
  const QString positions =
      recovery ? QStringLiteral("The stopped host's tube positions follow") : QStringLiteral("The stopped host's run is at");
  if (m_home->StoppedRunMessageResultStored()) {
    m_command->ResumeStatusNumbering(*last);
    m_resumedAfter = *last;
    say(QStringLiteral("%1 status message %2: the messages after it are asked for").arg(positions).arg(*last));
  } else {
    // Stopped between the message's tube load and its result: its reading is not stored, and the
    // positions wait for it. The message itself comes again; only its result is stored then.
    m_command->ResumeStatusNumbering((*last + kStatusNumbers - 1) % kStatusNumbers);
    m_resumedAfter = (*last + kStatusNumbers - 1) % kStatusNumbers;
    say(QStringLiteral("%1 status message %2, whose result it did not store: that message and the messages after "
                       "it are asked for")
            .arg(positions)
            .arg(*last));
  }
  return true;
}

std::chrono::milliseconds InstrumentSession::quietLine() const {
  // The analyser sends a message a cycle: one and a half with none say that it holds nothing it sends
  // by itself. Never below a second, however short a cycle the analyser runs, so that a message it is
  // sending again after a lost answer comes first.
  const auto cycles = std::chrono::milliseconds(static_cast<int64_t>(1500 * m_home->analyserCycleSeconds()));
  return std::max(cycles, std::chrono::milliseconds(1000));
}

void InstrumentSession::askForTheNextMessage(bool resumedAndNoneCame, std::chrono::milliseconds quiet) {
  const int waiting = resumedAndNoneCame ? 0 : samplesInProcess();
  if (!resumedAndNoneCame && waiting == 0) return;
  if (!m_command->AskForNextStatus()) return;
  const QString seconds = QString::number(quiet.count() / 1000.0, 'f', 1);
  say(resumedAndNoneCame
          ? QStringLiteral("The analyser sent no status message in the %1 s since this start: the one after the stopped "
                           "host's is asked for")
                .arg(seconds)
          : QStringLiteral("The analyser sent no status message for %1 s while %2 samples wait for a reading: the one "
                           "after the last one taken is asked for")
                .arg(seconds)
                .arg(waiting));
}

int InstrumentSession::samplesInProcess() {
  if (m_options.mainDatabasePath.isEmpty()) return 0;
  try {
    const auto db = platform::db::Connection::open(m_options.mainDatabasePath);
    return db->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = ?"), {static_cast<int>(globals::STATUS_IN_PROCESS)})
        .toInt();
  } catch (const platform::Error& e) {
    say(QStringLiteral("Cannot read %1: %2").arg(m_options.mainDatabasePath, e.description()));
    return 0;
  }
}

std::chrono::milliseconds InstrumentSession::stopBudgetLeft(std::chrono::steady_clock::time_point budgetEnd,
                                                            std::chrono::steady_clock::time_point now) {
  return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(budgetEnd - now), std::chrono::milliseconds(0),
                    kStopBudget);
}

void InstrumentSession::noteStop(const std::function<bool()>& stop) {
  m_stopAsked = stop();
  if (!m_stopAsked) return;
  const std::optional<std::chrono::steady_clock::time_point> asked =
      m_options.stopAskedAt ? m_options.stopAskedAt() : std::nullopt;
  m_stopBudgetEnd = asked.value_or(std::chrono::steady_clock::now()) + kStopBudget;
}

void InstrumentSession::releaseInstrumentSide() {
  if (m_newDataChannel) {
    if (m_rawMessageCookie != 0) m_newDataChannel->Unsubscribe(instrument::RawMessage, m_rawMessageCookie);
    if (m_resultInfoCookie != 0) m_newDataChannel->Unsubscribe(instrument::ResultInfo, m_resultInfoCookie);
  }
  m_rawMessageCookie = 0;
  m_resultInfoCookie = 0;
  if (m_home) {
    // What the layer holds goes to automatic sending and printing before it ends. Not when the main
    // database refused a write: the send tags and print records could not be kept now, and the next
    // start finds every finished result and sample in the database and hands them on.
    if (m_notStored) {
      say(QStringLiteral("The finished results and samples whose screen events were still waiting go to the LIS and "
                         "the printer at the next start"));
    } else if (m_stopAsked) {
      const frontdesk::HomeMain::LeftToNextStart left = m_home->HandOverQueuedWorkBy(m_stopBudgetEnd);
      const qint64 budget = kStopBudget.count() / 1000;
      if (left.screenEvents > 0 || left.prints > 0)
        say(QStringLiteral("Stopping: %1 screen events of finished results and samples were handed on to the LIS and the "
                           "printer; %2 screen events and %3 steps of the print thread that were still waiting did not fit "
                           "in the stop's %4 s and are left to the next start, which sends and prints what they owe")
                .arg(left.screenEventsHandedOn)
                .arg(left.screenEvents)
                .arg(left.prints)
                .arg(budget));
      else if (left.screenEventsHandedOn > 0)
        say(QStringLiteral("Stopping: %1 screen events of finished results and samples were handed on to the LIS and the "
                           "printer within the stop's %2 s")
                .arg(left.screenEventsHandedOn)
                .arg(budget));
    } else {
      m_home->HandOverQueuedEvents();
    }
    m_home->DestroyHomeMain();
    if (!m_home->EndPrints()) {
      say(QStringLiteral("The host ends without its print thread: %1").arg(m_home->PrintLeftRunning()));
      // The print thread still uses the layer: it is left as it is until the process ends.
      (void)m_home.release();
      m_printsLeftRunning = true;
    }
    m_home.reset();
    sayWhatWasPrinted();
    frontdesk::HomeReportManagerMaker::Install({});
    say(QStringLiteral("Home screen layer released"));
  }
  if (m_manager) {
    m_manager->DestroyGlobals();
    m_manager.reset();
    m_command.reset();
  }
}

void InstrumentSession::shutDown() {
  // Every commit is in the databases' logs already: copying them into the database files would cost
  // flushes the stop need not wait for.
  if (m_stopAsked) platform::db::Connection::leaveLogsToNextOpen();
  releaseInstrumentSide();
  m_newDataChannel.reset();
  m_screenChannel.reset();
  m_errorChannel.reset();
  m_wrapper.reset();
}

void InstrumentSession::onSessionThread(std::function<void()> step) {
  const std::lock_guard lock(m_printedMutex);
  m_printedSteps.push_back(std::move(step));
}

void InstrumentSession::sayWhatWasPrinted() {
  std::vector<std::function<void()>> steps;
  {
    const std::lock_guard lock(m_printedMutex);
    steps.swap(m_printedSteps);
  }
  for (const auto& step : steps) step();
}

bool InstrumentSession::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  if (lEventID == instrument::RawMessage) {
    const int number = instrument::RecordBuilder::byteAt(vData.toString(), instrument::RecordBuilder::kSequencePosition);
    if (m_sinceTakeUp && m_sinceTakeUp->lastNumber != number) {
      ++m_sinceTakeUp->messages;
      m_sinceTakeUp->lastNumber = number;
    }
    const auto again = std::find(m_comingAgain.begin(), m_comingAgain.end(), number);
    // A message handled before the take-up and sent again after it (its acknowledgement lost with the
    // line) is the same cycle; any other number means the analyser's numbering went its own way.
    if (again != m_comingAgain.end()) {
      m_comingAgain.erase(m_comingAgain.begin(), again + 1);
    } else {
      m_comingAgain.clear();
      // Every message heard counts for the host's watch on the analyser's silence; the cycles of the
      // analyser's run count each message once (one sent again, its answer lost or left unanswered while
      // the host asked for an older one, is the same cycle), and message 1 farther past the last one than
      // a gap of the same run begins a new run (switched off and on), as the message handler takes it.
      ++m_counts.statusMessages;
      if (!m_lastCountedNumber) {
        ++m_runMessages;
      } else if (number != *m_lastCountedNumber) {
        const bool newRun =
            number == 1 && (number - *m_lastCountedNumber + kStatusNumbers) % kStatusNumbers > instrument::MessageHandler::kGapLimit;
        m_runMessages = newRun ? 1 : m_runMessages + 1;
        m_lastBeganRun = newRun;
        if (newRun) m_sinceTakeUp.reset();
      }
    }
    m_lastCountedNumber = number;
  } else if (lEventID == instrument::ResultInfo) {
    progress();
  }
  return true;
}

int InstrumentSession::thisRunsMessages() const { return m_runMessages; }

void InstrumentSession::countFromTheProvedRun() {
  if (!m_sinceTakeUp) return;
  m_runMessages = m_sinceTakeUp->messages;
  m_sinceTakeUp.reset();
}

void InstrumentSession::progress() {
  // One line a cycle, in words: what finished and what was printed in it, and what the analyser's
  // temperatures were when it said them.
  const SessionCounts& now = m_counts;
  const SessionCounts& before = m_countsSaid;
  QStringList happened;
  const auto count = [&](int n, const char* one, const char* many) {
    if (n > 0) happened << (n == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(n));
  };
  count(now.resultsCreated - before.resultsCreated, "a tube loaded", "%1 tubes loaded");
  count(now.resultsFinished - before.resultsFinished, "a result finished", "%1 results finished");
  count(now.samplesFinished - before.samplesFinished, "a sample complete", "%1 samples complete");
  count(now.adjustmentsFinished - before.adjustmentsFinished, "an adjustment complete", "%1 adjustments complete");
  count(now.reportsPrinted - before.reportsPrinted, "a report printed", "%1 reports printed");
  count(now.events.warnings - before.events.warnings, "a warning logged", "%1 warnings logged");
  count(now.events.errors - before.events.errors, "an error logged", "%1 errors logged");
  QString line = QStringLiteral("cycle %1%2: %3")
                     .arg(thisRunsMessages())
                     .arg(m_options.cycles > 0 ? QStringLiteral(" of %1").arg(m_options.cycles) : QString())
                     .arg(happened.isEmpty() ? QStringLiteral("nothing finished") : happened.join(QStringLiteral(", ")));
  if (!m_temperatures.isEmpty()) line += QStringLiteral("; ") + m_temperatures;
  say(line);
  m_countsSaid = m_counts;
  m_temperatures.clear();
}

QString InstrumentSession::sampleNamed(int32_t sampleId) const {
  QString accession;
  try {
    if (!m_options.mainDatabasePath.isEmpty())
      accession = platform::db::Connection::open(m_options.mainDatabasePath)
                      ->scalar(QStringLiteral("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = ?"), {sampleId})
                      .toString()
                      .trimmed();
  } catch (const platform::Error&) {
    // Named by its number alone.
  }
  return accession.isEmpty() ? QStringLiteral("sample %1").arg(sampleId)
                             : QStringLiteral("sample %1 (record %2)").arg(accession).arg(sampleId);
}

void InstrumentSession::onScreenEvent(int32_t lEventID, QVariant& vData) {
  switch (lEventID) {
    case frontdesk::HomeMain::ResultCreated: {
      ++m_counts.resultsCreated;
      const auto id = vData.value<globals::typeResultID>();
      say(QStringLiteral("a tube was loaded: result %1 is being measured (replicate %2)").arg(id.lResultID).arg(id.ReplicateNum));
      break;
    }
    case frontdesk::HomeMain::ResultCompleted: {
      ++m_counts.resultsFinished;
      const frontdesk::typeResultList list = m_home->UpdateResultList();
      say(QStringLiteral("result finished: %1 %2 for sample %3 in cup %4 (result %5)")
              .arg(list.sTestName.trimmed(), list.sResult.trimmed(), list.sAccession.trimmed(), list.sSampleCup.trimmed())
              .arg(vData.value<globals::typeResultID>().lResultID));
      break;
    }
    case frontdesk::HomeMain::SampleCompleted: {
      ++m_counts.samplesFinished;
      const auto sample = vData.value<globals::typeSampleInfo>();
      const QString kind = sample.enSampleType == globals::SAMPLE_PATIENT    ? QStringLiteral("a patient")
                           : sample.enSampleType == globals::SAMPLE_CONTROL  ? QStringLiteral("a control")
                           : sample.enSampleType == globals::SAMPLE_VERIFIER ? QStringLiteral("a verifier")
                                                                              : QStringLiteral("an adjustor");
      say(QStringLiteral("sample complete: %1, %2, has all its results (record %3)")
              .arg(sample.sAccessionNum.trimmed(), kind)
              .arg(sample.lSampleID));
      break;
    }
    case frontdesk::HomeMain::AdjustmentCompleted:
      ++m_counts.adjustmentsFinished;
      say(QStringLiteral("adjustment complete: adjustment %1 of its kit is accepted").arg(vData.value<int32_t>()));
      break;
    case frontdesk::HomeMain::TemperaturesUpdated:
      m_temperatures = QStringLiteral("luminometer %1 °C, incubator %2 °C, reagents %3 °C")
                           .arg(m_home->CurrentTempLum(), 0, 'f', 1)
                           .arg(m_home->CurrentTempIncubator(), 0, 'f', 1)
                           .arg(m_home->CurrentTempReagent(), 0, 'f', 1);
      break;
    case frontdesk::HomeMain::StoppedRunClosed: {
      countFromTheProvedRun();
      // Their reports, owed now, are printed late: they are said as an earlier run's.
      const auto closed = vData.value<QList<int32_t>>();
      for (const int32_t id : closed) m_options.earlierSamples.push_back(id);
      say(QStringLiteral("the analyser began a new run (switched off and on, or another analyser behind the line): %1 "
                         "samples of the interrupted run were closed, their results never measured as interrupted; the "
                         "event log names each: run them again")
              .arg(closed.size()));
      break;
    }
    case frontdesk::HomeMain::StoppedRunWaitsAgain: {
      countFromTheProvedRun();
      QStringList named;
      for (const int32_t id : vData.value<QList<int32_t>>()) named << sampleNamed(id);
      say(QStringLiteral("the analyser began a new run before these samples of the interrupted run were measured "
                         "whole: %1 wait again for their cups on the worklist (%2); the tray played again measures what "
                         "they lack under their names")
              .arg(named.size())
              .arg(named.join(QStringLiteral(", "))));
      break;
    }
    case frontdesk::HomeMain::ReagentCarouselRebuilt:
      say(QStringLiteral("the reagent carousel was read again (lot message %1)").arg(m_home->RetrieveLotMessage()));
      break;
    default:
      // Reagent volumes read and the load chain's and luminometer's moves: every cycle has them.
      break;
  }
}

void InstrumentSession::onErrorEvent(const platform::ErrorEventData& error) {
  // The failure of the database engine that this error tells, if it tells one: the stop line names it.
  if (auto failure = platform::db::EngineFailure::takeLast()) m_storeFailure = std::move(failure);
  if (error.Number == instrument::IPError::StatusNotStored) m_notStored = true;
  logEvent(error.Number, error.Source, error.AdditionalString);
}

void InstrumentSession::reportPrinted(globals::enumReportName report, int32_t recordId, const QString& where) {
  ++m_counts.reportsPrinted;
  const QString about = report == globals::AdjustorReport ? QStringLiteral("adjustment %1").arg(recordId)
                        : recordId > 0                     ? sampleNamed(recordId)
                                                           : QStringLiteral("the samples waiting for a page");
  const std::vector<int32_t> sample = report == globals::AdjustorReport || recordId <= 0 ? std::vector<int32_t>{}
                                                                                         : std::vector<int32_t>{recordId};
  say(QStringLiteral("%1the %2 report of %3%4").arg(printedLead(sample), reportName(report), about, printedTo(where)));
}

QString InstrumentSession::printedLead(const std::vector<int32_t>& sampleIds) const {
  const auto& earlier = m_options.earlierSamples;
  const bool late = !sampleIds.empty() && std::all_of(sampleIds.begin(), sampleIds.end(), [&](int32_t id) {
    return std::find(earlier.begin(), earlier.end(), id) != earlier.end();
  });
  return late ? QStringLiteral("report printed late (an earlier run left its sample in process): ")
              : QStringLiteral("report printed: ");
}

void InstrumentSession::pagePrinted(globals::enumReportName report, const std::vector<int32_t>& sampleIds,
                                    const QString& where) {
  ++m_counts.reportsPrinted;
  QStringList samples;
  for (const int32_t id : sampleIds) samples << sampleNamed(id);
  say(QStringLiteral("%1the %2 page of %3%4")
          .arg(printedLead(sampleIds), reportName(report), samples.join(QStringLiteral(", ")), printedTo(where)));
}

QString InstrumentSession::reportName(globals::enumReportName report) {
  switch (report) {
    case globals::AdjustorReport: return QStringLiteral("adjustor");
    case globals::PatientShort: return QStringLiteral("short patient");
    case globals::PatientLong: return QStringLiteral("long patient");
    case globals::PatientZEP: return QStringLiteral("patient (ZEP)");
    case globals::Control: return QStringLiteral("control");
    case globals::ControlZEP: return QStringLiteral("control (ZEP)");
    case globals::Verifier: return QStringLiteral("verifier");
    case globals::VerifierZEP: return QStringLiteral("verifier (ZEP)");
    default: return QStringLiteral("number %1").arg(static_cast<int>(report));
  }
}

}  // namespace host
