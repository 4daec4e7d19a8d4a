#pragma once
// The instrument side of the host, headless: on one serial device (a real analyser or the simulator's
// pseudo-terminal) it creates the proxy's manager with its channels, tests the link, creates the
// command, downloads the program files, creates HomeMain and hands it mode, user, channels and the
// command, and switches the analyser to run mode. It then lets the analyser's messages drive the run.
// An analyser found again (its line back after it went away, or one that answers the link test on a
// quiet line: switched off and on, it waits in its start-up monitor) is taken up as at a start: those
// steps run again, and the analyser's answer to what the host asks tells whether its run goes on or a new
// one began (then the interrupted run's samples are closed as interrupted). The run
// writes a line with a time stamp for every screen event and error channel event it receives (a notice,
// a warning or an error, with its meaning), logs each of those in the event log, and a progress line per status message. At the end it releases HomeMain and
// the proxy in the documented order.
#include "home/homemain.h"
#include "host/eventlogbook.h"
#include "instrument/iipcommand.h"
#include "instrument/iipmanager.h"
#include "instrument/iptimings.h"
#include "platform/core/eventchannel.h"
#include "platform/db/enginefailure.h"
#include "platform/serial/commwrapper.h"

#include <QString>
#include <chrono>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace host {

struct SessionOptions {
  QString devicePath;
  QString settingsText = QStringLiteral("9600,N,8,1");
  QStringList programFiles;
  globals::enumInstrumentMode mode = globals::STANDARD_MODE;
  QString userId;
  // Stop after this many status messages of the analyser's run (0: until stopped from outside): a new run
  // (switched off and on, its numbering begun again at 1) counts from its first message.
  int cycles = 0;
  // Stop when the analyser sends nothing for this long.
  int silenceSeconds = 60;
  // Where error events are logged; empty keeps them to the output.
  QString errorsDatabasePath;
  // The main database, named in what the host says about it.
  QString mainDatabasePath;
  QString languagesDatabasePath;
  instrument::IPTimings timings;
  // Called with the screen channel before the home screen layer starts, for other screens to subscribe.
  std::function<void(platform::IEventChannel& screenChannel)> screenChannelReady;
  // Called with the proxy's new-data channel once the home screen layer has subscribed to it, for the
  // diagnostics window to follow the analyser's records as well.
  std::function<void(platform::IEventChannel& newDataChannel)> newDataChannelReady;
  // Called from the run's loop between the analyser's messages, for work done in short slices.
  std::function<void()> betweenMessages;
  // The samples an earlier run loaded and left in process: their reports, printed in this run, are said
  // as that run's, printed late.
  std::vector<int64_t> earlierSamples;
  // When the stop the run was handed was asked (a signal's moment), if known: the stop's budget counts
  // from there. Unset or unknown: from when the run saw the stop.
  std::function<std::optional<std::chrono::steady_clock::time_point>()> stopAskedAt;
};

// What the run did, counted from the events the host received.
struct SessionCounts {
  int statusMessages = 0;
  int resultsCreated = 0;
  int resultsFinished = 0;
  int samplesFinished = 0;
  int adjustmentsFinished = 0;
  int reportsPrinted = 0;
  // The events of the error channels, by kind: a fault-free run has notices only.
  EventCounts events;
};

class InstrumentSession : public platform::ISubscriber {
 public:
  static constexpr int kFinished = 0;
  static constexpr int kPortFailed = 2;
  static constexpr int kNoLink = 3;
  static constexpr int kDownloadFailed = 4;
  static constexpr int kHomeFailed = 5;
  // The analyser sent nothing for the silence allowed (the stop line says whether it answered the link
  // test meanwhile).
  static constexpr int kSilent = 6;
  // What a status message carried could not be stored (a full disk): it was left unacknowledged.
  static constexpr int kNotStored = 7;
  // The analyser's line went away and was not back as the same device within the silence allowed.
  static constexpr int kLineGone = 16;

  InstrumentSession(SessionOptions options, std::function<void(const QString&)> print);
  ~InstrumentSession() override;

  // Until the cycle count is reached, `stop` answers true, or the analyser falls silent. Asked during
  // the start, the stop comes before the next step (the late prints owed stop between two reports).
  // Asked during the run, the stop waits for the write under way and begins none it can leave: the
  // status message in hand goes no further than its record in hand and stays unanswered, what waits in
  // memory to be sent and printed stays owed in the database, and the databases' logs are left for the
  // next start to copy in. The next start finishes all of it.
  // Within kStopBudget of the stop, what finished before it is handed on to the LIS and the printer; what
  // does not fit (a slow disk, a stuck printer) is left owed to the next start, and said.
  int run(const std::function<bool()>& stop);
  static constexpr std::chrono::milliseconds kStopBudget{5000};
  // When the stop's budget ends (meaningful once run() ended on a stop).
  std::chrono::steady_clock::time_point stopBudgetEnd() const { return m_stopBudgetEnd; }
  // What is left at `now` of a stop's budget that ends at `budgetEnd`: nothing once it is spent, never more
  // than the whole budget. What the LIS may still take of what the stop handed on gets this much.
  static std::chrono::milliseconds stopBudgetLeft(std::chrono::steady_clock::time_point budgetEnd,
                                                  std::chrono::steady_clock::time_point now);
  // The stop left the status message in hand unanswered, after the record it was storing.
  bool messageLeftByStop() const { return m_messageLeftByStop; }
  const SessionCounts& counts() const { return m_counts; }
  // The session ended without its print thread, held in a print no stop reaches (the session's lines
  // say which): the process must end without the teardown of what that thread uses (std::_Exit).
  bool printsLeftRunning() const { return m_printsLeftRunning; }

  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

  // From any thread (HomeMain prints on a worker): `step` runs on the session's thread between the
  // analyser's messages.
  void onSessionThread(std::function<void()> step);
  // Called by the report manager wrapper for every report HomeMain prints, on the session's thread, with
  // where it went in words (a queue, a folder, the fallback folder with why; empty when not known): the
  // line ends "; printed to <where>".
  void reportPrinted(globals::enumReportName report, int32_t recordId, const QString& where);
  // A short patient page written, with the samples it carried and where it went.
  void pagePrinted(globals::enumReportName report, const std::vector<int32_t>& sampleIds, const QString& where);

 private:
  class ScreenListener;
  void say(const QString& text);
  void onScreenEvent(int32_t lEventID, QVariant& vData);
  void onErrorEvent(const platform::ErrorEventData& error);
  // The stop line when what the analyser sent could not be stored: where, and the true cause.
  QString notStoredLine() const;
  void progress();
  // The status messages of the analyser's run in hand, each once.
  int thisRunsMessages() const;
  // A new run proved by the take-up (the stopped run closed): its messages count from its first.
  void countFromTheProvedRun();
  // "sample PAT-1-1 (record 12)", or "sample 12" when its accession cannot be read.
  QString sampleNamed(int32_t sampleId) const;
  // "report printed: ", or its late form for the reports of the samples an earlier run left in process.
  QString printedLead(const std::vector<int32_t>& sampleIds) const;
  // The report's name in words ("long patient").
  static QString reportName(globals::enumReportName report);
  void shutDown();
  // The start's steps on the open line, from the link test to run mode: nothing when the run goes on,
  // else how the session ends (kFinished when stopped from outside).
  std::optional<int> startInstrumentSide(const std::function<bool()>& stop);
  // Releases HomeMain and the proxy (the line and the channels stay), for the session's end or a take-up.
  // Whether `stop` was asked, and from when the stop's budget counts.
  void noteStop(const std::function<bool()>& stop);
  void releaseInstrumentSide();
  // The analyser found again (m_takeUpWhy says how): its start steps run again. As startInstrumentSide
  // answers, and nothing too when the analyser did not answer the link test (the host looks for it again).
  std::optional<int> takeUpAgain(const std::function<bool()>& stop);
  // The proxy's manager with the channels and the line, made when there is none.
  void connectProxy();
  // The link test, quietly: whether the analyser answers it.
  bool analyserAnswers();
  // Runs the steps handed over by onSessionThread.
  void sayWhatWasPrinted();
  // Samples a run that did not end left in process (0 when the main database cannot be read).
  int samplesInProcess();
  // Hands the stopped host's last status number of the run to the proxy, saying so (`recovery`: samples
  // of the run are in process), or the number before the run's first when that host's run command stored
  // none of the run's messages; whether there was one.
  bool resumeStatusNumbering(bool recovery);
  // How long the line stays quiet before the next status message is asked for.
  std::chrono::milliseconds quietLine() const;
  // The line was `quiet` that long: asks for the status message after the last one taken while samples
  // wait for a reading, or (`resumedAndNoneCame`) while none came since a start that took up the stopped
  // host's number; says so.
  void askForTheNextMessage(bool resumedAndNoneCame, std::chrono::milliseconds quiet);

  // The analyser's line is not open (it went away): tries to open it again, at most every kLineRetry,
  // saying what happens; whether it is open again.
  bool openLineAgain(platform::serial::CommWrapper& wrapper, std::chrono::steady_clock::time_point now);
  // The stop for a line that stayed away: what went, and that a restart finishes the run.
  void sayLineGone(std::chrono::steady_clock::time_point now);
  // One event of the analyser's line in the event log (it went away, is back, was given up), naming
  // the line and why; counted and said as the error channels' events are.
  void logLineEvent(int32_t number, const QString& text);
  // Logs an event in the event log, counts it by its severity and says it.
  void logEvent(int32_t number, const QString& source, const QString& text);

  static constexpr std::chrono::milliseconds kLineRetry{1000};

  SessionOptions m_options;
  std::function<void(const QString&)> m_print;
  SessionCounts m_counts;
  bool m_notStored = false;
  // A stop was asked: what waits in memory is left to the next start (see run()).
  bool m_stopAsked = false;
  std::chrono::steady_clock::time_point m_stopBudgetEnd{};
  bool m_messageLeftByStop = false;
  bool m_printsLeftRunning = false;
  // The database engine's last failure an error event told: why a status message was not stored.
  std::optional<platform::db::EngineFailure> m_storeFailure;
  // The counts the last progress line was said at, and the temperatures said since.
  SessionCounts m_countsSaid;
  QString m_temperatures;
  std::shared_ptr<instrument::IIPManager> m_manager;
  std::shared_ptr<instrument::IIPCommand> m_command;
  std::unique_ptr<frontdesk::HomeMain> m_home;
  std::unique_ptr<ScreenListener> m_screenListener;
  std::shared_ptr<platform::serial::CommWrapper> m_wrapper;
  std::shared_ptr<platform::IEventChannel> m_errorChannel;
  std::shared_ptr<platform::IEventChannel> m_screenChannel;
  std::shared_ptr<platform::IEventChannel> m_newDataChannel;
  int32_t m_rawMessageCookie = 0;
  int32_t m_resultInfoCookie = 0;
  bool m_newDataChannelHandedOut = false;
  // Of the latest start: whether it took up the stopped host's message number, the status messages
  // counted before it, and how long the line stays quiet before the next message is asked for.
  bool m_resumed = false;
  int m_messagesAtStart = 0;
  // The number the latest start resumed after (the analyser sends the messages after it again), the
  // number of the last status message counted, and the numbers counted before a take-up that the
  // analyser sends again after it: counted once, so that a run of N messages ends after its N-th.
  std::optional<int> m_resumedAfter;
  std::optional<int> m_lastCountedNumber;
  std::vector<int> m_comingAgain;
  // The status messages of the analyser's run in hand, each once (`cycles` counts these): a new run (its
  // message 1 far past the last one) counts from its first.
  int m_runMessages = 0;
  // Whether the last message counted began a new run by its number. And the messages heard since the
  // analyser was last taken up without one, each number once in a row: should the take-up prove a new run
  // whose first numbers follow the old run's last (near the wrap of the numbers), they are that run's.
  bool m_lastBeganRun = false;
  struct HeardSinceTakeUp {
    int messages = 0;
    std::optional<int> lastNumber;
  };
  std::optional<HeardSinceTakeUp> m_sinceTakeUp;
  std::chrono::milliseconds m_quiet{1000};
  // Why the analyser is taken up again, in words.
  QString m_takeUpWhy;
  // Since when the analyser's line is away (none: it is open), when it was last tried, and the last
  // reason said for it.
  std::optional<std::chrono::steady_clock::time_point> m_lineLostAt;
  std::optional<std::chrono::steady_clock::time_point> m_lineTriedAt;
  QString m_lineRefused;
  std::mutex m_printedMutex;
  std::vector<std::function<void()>> m_printedSteps;
};

}  // namespace host
