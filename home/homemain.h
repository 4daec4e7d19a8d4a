#pragma once
// The home screen layer. The host creates one HomeMain, hands it its mode, user, channels and the
// instrument proxy's command interface, and from then on it follows the analyser's cycle by itself:
// it routes every instrument event of the new-data channel, keeps the tube, reagent and temperature
// models that the host draws, hands measured results to result calculation and handles its events,
// stores every raw status message, publishes screen events and drives automatic printing.
//
// Nothing raises to the caller after construction: each failure is published as error event 9 on the
// error channel ("HomeMain|", the procedure, "|", the inner source) and the member answers its empty
// value. Only a report that cannot be published (no channel, a refused event) reaches the caller.
// Screen events 1 to 4 are queued and published at the next reagent-volume event; events 5 and up go
// out at once with the 16-bit integer 0 as data, and the host then reads the getters.
#include "home/analyserrunrecord.h"
#include "home/autoprintworker.h"
#include "home/configparameters.h"
#include "home/displayreagent.h"
#include "home/displaytube.h"
#include "home/followuppatientsample.h"
#include "home/homereports.h"
#include "home/homeresultformatter.h"
#include "home/kitwaits.h"
#include "home/owedprintretry.h"
#include "home/printnotes.h"
#include "home/rawdata.h"
#include "home/repetitivetestresults.h"
#include "home/resultevent.h"
#include "home/retrievelotinfo.h"
#include "home/retrievereavol.h"
#include "home/retrievetestinfo.h"
#include "home/statusmessagerecords.h"
#include "home/stoppedrun.h"
#include "home/temperature.h"
#include "home/tubemodelstate.h"

#include "database/istrongbox.h"
#include "globals/varenluxglobals.h"
#include "instrument/datatype.h"
#include "instrument/iipcommand.h"
#include "platform/core/eventchannel.h"
#include "platform/db/connection.h"
#include "platform/core/textserver.h"
#include "platform/reporting/printservicecut.h"
#include "results/errorpublisher.h"
#include "results/main.h"
#include "results/mainevents.h"

#include <QString>
#include <QVariant>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace frontdesk {

class IHomeMain;

class HomeMain : public reckoner::IMainEvents {
 public:
  // Screen events.
  enum ScreenEvent : int32_t {
    ResultCreated = 1,
    ResultCompleted = 2,
    SampleCompleted = 3,
    AdjustmentCompleted = 4,
    TemperaturesUpdated = 5,
    ReagentVolumesUpdated = 10,
    LoadChainMoved = 11,
    LuminometerMoved = 12,
    LuminometerMovedAfter = 13,
    ReagentCarouselRebuilt = 14,
    // A new run closed the stopped one: the closed samples' ids (QList<int32_t>), their results the
    // close finished for automatic LIS sending to judge now, as their reports are printed now.
    StoppedRunClosed = 15,
    // The same new run put the stopped run's samples none of whose tests was measured back on the
    // worklist, waiting for their cups: their ids (QList<int32_t>).
    StoppedRunWaitsAgain = 16,
  };
  static constexpr int kLoadChainPositions = 19;
  static constexpr int kIncubatorPositions = 60;
  static constexpr int kLuminometerPositions = 27;

  // Opens the data members, the result calculation engine and the records, fills the models with empty
  // tubes and reads the system temperature limit. Fails as a whole with the failing step's error:
  // 0x80047BE7 without a configuration row, 13 without a numeric Temperatures/AMBIENT_SYSTEM_HIGH.
  HomeMain();
  // Runs the teardown (Class_Terminate) unless it already ran.
  ~HomeMain() override;
  HomeMain(const HomeMain&) = delete;
  HomeMain& operator=(const HomeMain&) = delete;

  // Properties.
  std::shared_ptr<ConfigParameters> m_objConfig() const { return m_config; }
  void m_objConfig(std::shared_ptr<ConfigParameters> config) { m_config = std::move(config); }
  std::shared_ptr<platform::IEventChannel> m_objErrorChannel() const { return m_errors.channel(); }
  void m_objErrorChannel(std::shared_ptr<platform::IEventChannel> channel) { m_errors.setChannel(std::move(channel)); }
  std::shared_ptr<IHomeReportManager> g_objHCReport() const { return m_report; }
  void g_objHCReport(std::shared_ptr<IHomeReportManager> report) { adoptReportManager(std::move(report)); }
  // Seconds of one instrument cycle: 45 in mode 2, else 30.
  int16_t CycleFrequency() const;
  // The analyser's cycle as it runs: the shortened one when set, else the mode's.
  double analyserCycleSeconds() const;
  void RecoveryModeON(bool on) { m_bRecoveryModeON = on; }
  // The number of the status message that the positions a stopped host stored follow (the proxy asks
  // for the messages after it that the analyser sent while no host answered, and the analyser's answer
  // tells whether its run went on); none without stored positions or when their message holds no number.
  std::optional<int> StoppedRunMessageNumber();
  // Whether the result record of that message was stored too: a host stopped between a message's
  // tube load and its result left the positions after the message and its reading unstored, so the
  // message itself must come again (its tube load is not applied twice, its result is stored).
  bool StoppedRunMessageResultStored();
  // The run command about to go: with no positions stored, the run it begins is noted, and the first
  // positions stored replace the note. A host stopped before it stored any of the run's messages so
  // leaves the next start to ask for them from the run's first (StoppedRunBegunWithoutMessage).
  void NoteRunCommand();
  bool StoppedRunBegunWithoutMessage();
  globals::enumInstrumentMode Mode() const { return m_enMode; }
  void Mode(globals::enumInstrumentMode mode) { m_enMode = mode; }
  const QString& UserID() const { return m_sUserID; }
  void UserID(const QString& user) { m_sUserID = user; }

  double CurrentTempReagent();
  double CurrentTempIncubator();
  double CurrentTempLum();
  double CurrentTempSystem();
  double CurrentTempElectrical();
  double MeanTempReagent();
  double MeanTempIncubator();
  double MeanTempLum();
  double MeanTempSystem();
  double MeanTempElectrical();

  int32_t CurrentCPSCounts();
  int32_t CurrentDecisionCount();
  int32_t CurrentDarkCount();

  const TubeCollection& IncubatorCol() const { return m_incubator; }
  const TubeCollection& LoadChainCol() const { return m_loadChain; }
  const TubeCollection& LuminometerCol() const { return m_luminometer; }
  const ReagentCollection& ReagentInformation() const { return m_reagents; }

  globals::typeTubeInfo UpdateTubeInfo(int32_t lResultID);
  globals::typeReagentSeverity ReagentSeverity(int32_t lKitID, bool& bComplete);
  // Hands one instrument result (the proxy's typeTestResults) to result calculation.
  void CallReckoner(QVariant& vData);
  typeResultList UpdateResultList();

  void EventChannelForScreen(std::shared_ptr<platform::IEventChannel> channel);
  // Also hands the channel to result calculation; a failure there is raised to the caller.
  void EventChannelForErrorMonitor(std::shared_ptr<platform::IEventChannel> channel);
  // Subscribes to new-data events 2, 1, 4, 0, 3 and 6 and creates the text server, the report manager
  // and the result formatter. Set it once, after Mode.
  void EventChannel(std::shared_ptr<platform::IEventChannel> channel);
  // The proxy's command interface, held once for the library (every HomeMain sends lot messages through it).
  void IPCommand(std::shared_ptr<instrument::IIPCommand> command);
  const QString& RetrieveLotMessage() const { return m_sLotMessage; }
  // A stop that is no crash hands on what waits in memory: the queued screen events 1 to 4 are published
  // with their auto-print steps (as in a cycle that is not fast) and the prints that fast cycles deferred
  // are made, so that automatic sending and printing see every finished result and sample before the
  // host ends. Call it before DestroyHomeMain, while the screen channel's subscribers are still there.
  void HandOverQueuedEvents();
  // A stop hands on what waits in memory for as long as its budget lasts (until `deadline`), one piece at a
  // time, as HandOverQueuedEvents does: the deferred prints, the queued screen events with their
  // auto-print steps (automatic sending judges each result), the short patient page, and the prints handed
  // to the print thread. A piece begun before the deadline runs to its end; none begins after it. What
  // did not fit is dropped (the print in hand runs on): each of it is owed in the database already, and
  // the next start finishes it: the results' automatic sending judges what it has not judged, and the
  // samples and adjustments not printed are printed late. From here the teardown prints nothing more.
  // Answers how many screen events were handed on and how many screen events and prints were left.
  struct LeftToNextStart {
    size_t screenEventsHandedOn = 0;
    size_t screenEvents = 0;
    size_t prints = 0;
  };
  LeftToNextStart HandOverQueuedWorkBy(std::chrono::steady_clock::time_point deadline);
  // At start, before the late reports (which then show what the steps made): what a finished patient
  // sample sets off (its ratio rows, its follow-up sample) and a stop left undone is done now, each step
  // once (OwedSampleSteps). Needs the error channel. Answers how many samples had a step done now.
  int DoOwedSampleSteps();
  // At start: a finished sample whose automatic print step never ran, or whose short patient page was
  // never written (the host stopped between its finishing and that), and a finished adjustment whose
  // print step never ran get it now; each report so printed is logged. Short patient samples so caught
  // up print on a page of their own at once. Needs EventChannel (the report manager). Answers how many
  // reports were printed (a sample's or an adjustment's each), once they ran. When `stopAsked` answers
  // true, no further sample or adjustment is handed over: those stay owed to the next start.
  int PrintMissedReports(const std::function<bool()>& stopAsked = {});
  // The same without waiting: the prints go where prints run and `printed` hears how many reports were
  // printed once the last of them ran (inline at once; on the print thread at the next cycle's outcomes,
  // or at the stop, which cuts what the printer service holds and leaves it owed with why).
  void PrintMissedReports(const std::function<bool()>& stopAsked, std::function<void(int)> printed);
  // From now on automatic prints are handed to a worker thread of their own, and the analyser's
  // messages are answered while a print waits on the printer service; their outcomes (a report noted
  // printed, or kept owed with why it failed) are taken up at the next cycle. Call it before
  // EventChannel. The teardown gives the prints handed over kStopPrintWait in all, then cuts the print
  // thread's waits on the printer service short: what it has not printed by then stays owed to the next
  // start, with why.
  void PrintOffThread();
  static constexpr std::chrono::milliseconds kStopPrintWait{5000};
  // Why the prints the teardown cuts are not made, as the print thread stands at the cut: waiting on the
  // printer service (since when), or at another step of a print, named, with none asked of the service.
  QString whyTheStopCutsPrints() const;
  // The print EndPrints leaves running, in words: where the print thread stands, and that it stays owed.
  QString whyTheStopLeavesAPrint() const;
  static long long secondsDoing(const reporting::PrintServiceCut::Doing& doing);
  // The teardown's end of the prints, which Class_Terminate runs too: the short patient page is flushed,
  // the prints handed over get kStopPrintWait in all, then the print thread's waits on the printer
  // service are cut and it gets kCutPrintWait more to end. Answers whether it ended. When not (a print
  // held where no cut reaches: a file that does not open, a lock of the system's), the print in hand is
  // named by PrintLeftRunning() and stays owed to the next start; the print thread still uses this
  // object, which the caller must then leave alive until its process ends, without Class_Terminate.
  bool EndPrints();
  // Waits `within` at most for the prints handed over to end, their outcomes taken in; answers whether
  // they all ended. Cuts nothing: for a caller that lets the prints in hand finish before it goes on.
  bool PrintsFinished(std::chrono::milliseconds within);
  static constexpr std::chrono::milliseconds kCutPrintWait{2000};
  const QString& PrintLeftRunning() const { return m_printLeftRunning; }
  // Drops the subscriber's reference to this object: no new-data event reaches it afterwards.
  void DestroyHomeMain();
  // The teardown: flushes the short patient page, releases the records and ends the subscriptions.
  // Every step runs even when one fails; nothing is reported; a second call does nothing.
  void Class_Terminate();

  // The library-wide command interface.
  static std::shared_ptr<instrument::IIPCommand> libraryCommand();
  // Where the fast-cycle rule reads the time (day counts); the system clock unless set. A host that runs
  // the analyser with shortened cycles scales its time here, so that its cycles count as whole ones.
  static void setCycleClock(std::function<double()> clock);
  // The analyser's shortened cycle, when it runs one: how many cycles a time away stands for.
  static void setCycleLength(std::optional<std::chrono::milliseconds> length);

 private:
  friend class IHomeMain;

  // Routing of the new-data events (IHomeMain). False when the database failed to keep what the event
  // carries (a full disk) or a step failed otherwise: the proxy then does not acknowledge the
  // analyser's message. The records of that status message after the failure are then answered False
  // without being handled: the message is sent again whole, to a host started anew, and must not meet
  // the later half of itself stored already.
  bool routeNewDataEvent(int32_t lEventID, QVariant& vData, bool& carouselChanged);
  // Failures that left a handling not whole, seen so far here and in result calculation.
  uint64_t handlingFailures() const;
  // Noted stored in the same unit as the record's rows (see StatusMessageRecords).
  void noteStatusRecordStored(int32_t lEventID) { m_statusRecords.noteStored(lEventID); }

  // Error publication: "HomeMain|" + source; raises when it cannot publish.
  void ErrorChannel(int32_t lNumber, const QString& sSource, const QString& sAdditionalString);
  // The same once the unit of writes in hand is kept (at once outside a unit): an event that tells of
  // what the unit stores; a unit not kept says nothing of it.
  void ErrorChannelOnceKept(int32_t lNumber, const QString& sSource, const QString& sAdditionalString);
  // A caught failure, published as procedure + "|" + its own source.
  void publishCaught(const char* procedure, const platform::Error& error, const QString& additional = QString());
  // Any other exception (a step cut short by a subscript out of range), published in the same form
  // with what it says, and counted as a failure: the message it came with is not acknowledged.
  void publishForeign(const char* procedure, const std::exception& exception);
  template <typename Body>
  void guard(const char* procedure, Body&& body) {
    try {
      body();
    } catch (const platform::Error& e) {
      publishCaught(procedure, e);
    } catch (const std::exception& e) {
      publishForeign(procedure, e);
    }
  }
  QString RetrieveTestName(int16_t nTestID);
  bool findTest(int32_t lTestID);

  // Result flow, screen events and raw data. The four handlers of result calculation's events.
 public:
  void CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) override;
  void ResultComplete(globals::typeResultID& udtSendResults, QString& sAccession, int16_t& nSampleCup,
                      globals::typeDoseResult& udtResult, int32_t& lTestID, globals::enumStatus& enStatus) override;
  void SampleComplete(globals::typeSampleInfo& udtSampleInfo) override;
  void AdjustmentComplete(int32_t& lAdjustmentHistoryID) override;

 private:
  void UpdateHomeScreen(int32_t nEvent, const QVariant& vData);
  void UpdateDelay();
  // Publishes the queued events 1 to 4 in order, each with its auto-print step unless the cycle is fast.
  // While `goOn` answers true (always when unset), one event at a time.
  void publishQueuedEvents(bool fast, const std::function<bool()>& goOn = {});
  void SaveSMessage(const QVariant& vData);
  // Auto-print.
  void AutoPrint(int32_t nEvent, const QVariant& vData);
  // What a print step hands over: the report of one sample or adjustment still owed its print.
  using OwedPrint = PrintNotes::Record;
  struct OwedReport {
    OwedPrint owed;
    int32_t key;
    globals::enumReportName report;
  };
  // The print step of a finished sample: its report when its switch is on, then the durable note that
  // the step ran; a sample that joins the short patient page is noted when its page is written, and
  // keeps why when the page could not be. `then` hears, on this thread, how the step ended once the
  // report went through (not when it failed: the sample stays owed). With `tick`, the short patient
  // page's cycle tick follows a print that went through.
  enum class SamplePrint { NoneDue, Printed, OnPage };
  void printSample(const globals::typeSampleInfo& sample, const char* procedure, bool tick,
                   std::function<void(SamplePrint)> then = {});
  // The print step of a finished adjustment: its report when its switch is on, then its durable record
  // of a print owed is dropped; `then` hears that the step ran.
  void printAdjustment(int32_t adjustmentId, const char* procedure, bool tick, std::function<void()> then = {});
  // Hands one automatic print (none: only the tick) to where prints run (m_printWorker) and goes on.
  // A report a stop left noted as begun is first looked for where it went: found whole, it is not
  // printed again, and `printed` hears `found`. When the report fails, the record of prints owed keeps
  // why (so that the print made later says it came late for that, not for a stop) and the failure is
  // published as `procedure`'s; when it went through, `printed` runs on this thread.
  void handOverPrint(const char* procedure, std::optional<OwedReport> report, bool tick, std::function<void(bool found)> printed);
  // On the print thread: where a print of `report` noted as begun went, in words, when it is found
  // there whole; empty when none is (it is to be printed).
  QString findBegunPrint(const OwedReport& report);
  // On the print thread: notes, before a report goes out, that it is begun under `name` at `where`;
  // with `queueJob`, the number the queue gave its job, before the document goes.
  void noteBegun(globals::enumReportName report, const std::vector<int32_t>& keys, const reporting::PrintDestination& where,
                 const QString& name, std::optional<int> queueJob);
  // `write` on the connection of the print thread (the main one where prints run inline), in one
  // transaction unless it only reads; answers why it failed, empty when it did not.
  QString writeOnPrintThread(const std::function<void(platform::db::Connection&)>& write, bool atomically = true);
  std::shared_ptr<platform::db::Connection> printThreadConnection();
  // Another call of the report manager (the page flush, the page wait) where prints run; a failure is
  // published as `procedure`'s.
  void handOverReportCall(const char* procedure, std::function<void(IHomeReportManager&)> call);
  // The record of prints owed keeps why the prints of these samples or adjustments failed (one
  void notePrintFailure(OwedPrint owed, const std::vector<int32_t>& keys, const QString& why);
  // The event of a report printed late: why it was late (an earlier print failed, or the host had
  // stopped before printing it) and what it was.
  void publishPrintedLate(const QString& what, const QVariant& earlierFailure);
  // Durable notes that these finished samples' print step ran (one transaction). Never raises: a
  // failure is published, and the samples stay owed (printed again at the next start, never lost).
  void noteSamplesPrinted(const std::vector<int32_t>& sampleIds);
  void adoptReportManager(std::shared_ptr<IHomeReportManager> report);
  // The reports owed at start printed so far, as their outcomes come back.
  struct LatePrints {
    int printed = 0;
    int ofEarlierRuns = 0;  // of them, reports owed when the run started
    // Reports of samples an interrupted run left in process, closed as the analyser began a new one
    // while the host ran: late for that, not for a stop.
    bool closedByNewRun = false;
    // Joined the short patient page, with why a print during the run failed.
    std::vector<std::pair<globals::typeSampleInfo, QVariant>> onPage;
  };
  void printedLate(LatePrints& late, const globals::typeSampleInfo& sample, const QVariant& earlierFailure);
  // The samples owed their print (with `only`, those of them alone), in order of their ids; the same for
  // the adjustments.
  void handOverMissedSamples(const std::function<bool()>& stopAsked, const std::shared_ptr<LatePrints>& late,
                             const std::optional<std::set<int32_t>>& only = std::nullopt);
  void handOverMissedAdjustments(const std::function<bool()>& stopAsked, const std::shared_ptr<LatePrints>& late,
                                 const std::optional<std::set<int32_t>>& only = std::nullopt);
  // After the owed prints' outcomes: the page of the short patient samples among them, then `printed`.
  void endMissedReports(const std::shared_ptr<LatePrints>& late, std::function<void(int)> printed);
  void PrintDeferred(const std::function<bool()>& goOn = {});

  // Tube model.
  enum TubeKind : int32_t { EmptyPosition = 0, SampleCupTube = 1, DilutionCupTube = 2, TestTube = 3, TubeInError = 4 };
  void MoveLoadChain(int32_t nKind, int16_t nAssayNumber, int16_t nAssayLot, int32_t enStatus);
  void RotateIncubator();
  void MoveLuminometer(int16_t nLum_Control);
  // One step of the wheel: position 60 goes to position 1.
  void turnIncubator();
  bool isNewTestTube(const DisplayTube& tube) const;
  // A test tube the carousel view gives no kit: the lab's active kit of `testId` with the tube's assay lot
  // and its serving position's reagent lot, looked up; false when there is none.
  bool activeKitOfTube(DisplayTube& tube, int16_t testId);
  // The carousel view holds this position (1-based): a read cut short leaves the later ones out.
  bool reagentPlaced(int16_t position) const;
  // Why the reagent of the position that served a tube of this cup is not known.
  QString unplacedReagent(int16_t cup, int16_t position) const;
  // The kit of a new test tube from the carousel view, by the position that served it: its kit fields
  // set, or its error status with its event (no reagent, a reagent fault, a lot mismatch). Answers the
  // position's reagent, null when it has none.
  std::shared_ptr<DisplayReagent> judgeTubeKit(DisplayTube& tube, int16_t position);
  // The kit the view gives this tube of the position's reagent, by its lots; false when none.
  bool kitFromView(DisplayTube& tube, const DisplayReagent& reagent);
  // Whether a new test tube waits for the analyser's report of its carousel: none came since this host
  // started, and the carousel known (none, or the one a stopped host stored) gives it no kit.
  bool tubeWaitsForCarousel(DisplayTube& tube, int16_t position);
  // Its result made without a kit: it waits, said with its cup, test and the position that served it.
  void waitForKit(const DisplayTube& tube);
  // The carousel reported: each waiting result gets its kit (then its adjustor set-up or kit check, and
  // the calculation of a reading held for it) or ends as the tube would have at its load, with its event.
  void matchKitWaits();
  // The result, its cup and test, in words.
  QString kitWaitText(const KitWait& wait);
  // The stored positions written again under the message they follow, with the waits as they stand now
  // (inside the unit that changed them), so that a host started again takes them up so.
  void storeKitWaits();
  // At the end: each result still waiting for its kit said, with what to do.
  void sayKitWaitsLeft();
  // The holder of the waits, asked by result calculation at each reading.
  class KitWaitAdapter : public reckoner::KitWaitHolder {
   public:
    explicit KitWaitAdapter(HomeMain& home) : m_home(home) {}
    int32_t resultAwaitingKit(int32_t sampleId, int16_t testId, int16_t assayLot) override;
    void readingHeld(int32_t resultId, reckoner::HeldReading reading) override;

   private:
    HomeMain& m_home;
  };
  void completeSampleOfLeavingTube(const DisplayTube& tube);

  // Load-chain samples and adjustors. A screen data report is handled as one unit: when any of its
  // writes fails, none of them is kept and the tube model stands as before it, so that the analyser's
  // message, sent again, meets neither a half-stored tube nor a model moved one step too far.
  bool RetrieveTubeData(QVariant& vData);
  bool moveTubes(const instrument::typeScreenData& screen);
  // What a screen data report changes in memory, to be put back when its unit is not kept.
  TubeModelState tubeModelState() const;
  void restoreTubeModel(const TubeModelState& state);
  // A host started anew and the positions a stopped one stored: the rule is StoppedRun's, told each
  // status message; these apply what it answers. Judged at the first status message's first record
  // (the reagent volume, or the screen data when it came alone); a read that fails leaves it to the
  // message's next delivery.
  void takeUpStoredTubeModel();
  // Positions on trial: the screen data or the measurement of each message before it is handled
  // settles them (it fits and reports something they must explain) or drops them (it does not fit).
  void judgePositionsOnTrial(int32_t lEventID, QVariant& vData);
  // The screen data of each message, while the first sample cup since the start is to come with the
  // positions settled: a cup that begins a new run closes the stopped one.
  void judgeFirstCup(QVariant& vData);
  // The highest sample number the stopped run is known to have loaded (0: none, or not in recovery mode).
  int stoppedRunsLastSample(const std::optional<reckoner::StoredTubeModel::Row>& stored);
  // `storedMessage`: the message the positions taken up follow.
  void applyStoppedRunAnswer(StoppedRun::Answer answer, const QString& storedMessage);
  void takeUpPositions(TubeModelState state, const QString& storedMessage);
  // No sample of the stopped run in process: of what it stored, the carousel serves the tubes loaded
  // before the analyser reports its own to this host, when the first message continues the stored one.
  void takeUpStoredCarousel(const reckoner::StoredTubeModel::Row& stored);
  void sayTakenUp();
  void dropTakenUpPositions(const QString& why);
  // The analyser began a new run: the stopped run's samples still in process are closed, each with its
  // warning.
  void closeStoppedRun();
  void publishNotTakenUp(const QString& why);
  // Stores the model as it stands after the message being handled (inside that message's unit).
  void storeTubeModel(const QString& message);
  // The temperature marks of every position, in order.
  std::vector<int32_t> temperatureMarks() const;
  void loadSampleCup(int16_t nAssayNumber, int16_t nAssayLot, int16_t nSampleSeqHi);
  // The analyser run that loads a cup and, asked for a cup no sample waits for, the measured sample of
  // the interrupted run it follows that the cup is played again for (AnalyserRunRecord). None when the
  // record could not be read (published; the tube load's unit is undone).
  struct CupOfRun {
    int64_t run = 0;
    std::optional<AnalyserRunRecord::PlayedAgain> playedAgain;
  };
  std::optional<CupOfRun> cupOfRun(int16_t cup, int16_t sequence, bool askPlayedAgain);
  void noteCupOfRun(const CupOfRun& ofRun, int32_t sampleId, int16_t cup, int16_t sequence);
  // A cup played again whose sample was measured: held (no sample row, its tubes no result row) and said.
  void holdCupPlayedAgain(const CupOfRun& ofRun, int16_t cup, int16_t sequence);
  // A reading of a cup the current run holds: kept in the event log with its counts, never stored;
  // answers whether it was one.
  bool keepReadingOfHeldCup(QVariant& vData);
  // A tube of the sample being loaded whose test that sample measured before its run was interrupted
  // (it waits again measured in part): held, so the test is not measured twice.
  bool tubeMeasuredBefore(int16_t testId);
  void loadTubeInError(int16_t nTubeCode, int16_t nAssayNumber, int16_t nAssayLot);
  void AdjustorSetup(int32_t lSampleID, int32_t lKitID, const globals::typeResultID& udtResultID,
                     int32_t enSampleType, int16_t nTestsID);
  void setUpAdjustorReplicate(int32_t lKitID, const globals::typeResultID& udtResultID, int16_t nTestsID,
                              int32_t lSampleID);
  void checkKitOfResult(int32_t lKitID, const globals::typeResultID& udtResultID, int16_t nTestsID);
  // A tube's result is judged at its analysis: a finished result whose status tells of its kit (expired,
  // never adjusted, adjustment overdue) gets that kit warning then, unless its tube's load gave the same.
  void warnOfKitAtAnalysis(const globals::typeResultID& udtResultID, int32_t lTestID, int32_t enStatus);
  // The kit warning a result's status gives (kit expired, never adjusted, adjustment overdue), at its
  // tube's load and at its analysis alike; none for any other status.
  static std::optional<int32_t> kitWarningOf(int32_t resultStatus);

  // White-tube and temperature marks.
  void CheckForWhiteError(uint8_t nControlByte, uint8_t nWhiteIndicator);
  int32_t WhitenTube(bool bInIncubator, int32_t enStatus);
  void LumTemperatureFailure(int32_t nIncrement);
  void IncTemperatureFailure(int32_t nMark);

  // Reagent volumes and the carousel.
  void RetrieveReagentVolume(QVariant& vData);
  int16_t TestLeft(int16_t nLevel, int16_t nVolumePerTest, int16_t nPrevious);
  void BuildSLotMessage(QVariant& vData);
  QString lotCharacters(int position);
  void RetrieveReagentCarousel();
  void AddToReagentCarousel(int16_t nPosition, int16_t nTestID,
                            std::shared_ptr<std::vector<std::shared_ptr<LotInfo>>> colLots, int32_t enPart,
                            int32_t enSeverity);
  bool isEmptyPosition(int position) const;
  bool isAllowedInMode(int16_t nReagentNumber) const;
  bool fetchActiveKits(int16_t nReagentNumber);

  // Follow-up samples.
  // The one place that applies OwedSampleSteps' decisions to `samples`: the ratio step as one unit of
  // the engine's writes, then the follow-up step; answers the samples whose steps ran now.
  std::vector<int32_t> doOwedSampleSteps(const std::vector<int32_t>& samples);
  void FollowupSampleProcessing(int32_t lSampleID);
  bool MajorityQualitativeResultNeeded(const std::vector<std::pair<int32_t, int32_t>>& results, int16_t nRepeatTests);
  void CreateFollowupSample(int32_t lSampleID);

  // Temperatures.
  void InstrumentTempRetrieval(QVariant& vData);
  void CheckTemperatures();
  void reportTemperature(int32_t number, double degrees);
  template <typename Getter>
  double temperatureGetter(const char* name, Getter&& getter);

  static std::shared_ptr<instrument::IIPCommand>& commandSlot();
  static std::function<double()>& cycleClock();
  static std::optional<std::chrono::milliseconds>& cycleLength();

  bool m_bTerminated = false;
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
  std::shared_ptr<ConfigParameters> m_config;
  reckoner::ErrorPublisher m_errors{QStringLiteral("HomeMain")};
  std::shared_ptr<IHomeReportManager> m_report;
  // The print thread's own connection to the main database (PrintOffThread): a report written is noted
  // there the moment it is written, so that a kill before this thread's next cycle cannot print it a
  // second time at the next start. Declared before the worker, so that it outlives the worker's thread.
  QString m_printNotesPath;
  std::shared_ptr<platform::db::Connection> m_printNotes;  // used on the print thread only
  void noteOnPrintThread(const std::function<void(platform::db::Connection&)>& write);
  // Where automatic prints run: inline unless PrintOffThread.
  std::unique_ptr<AutoPrintWorker> m_printWorker = std::make_unique<AutoPrintWorker>();
  bool m_printsEnded = false;
  bool m_queuedWorkLeft = false;  // LeaveQueuedWorkToNextStart: the teardown prints nothing more
  QString m_printLeftRunning;  // the print EndPrints left running, in words
  // Heeded by the print thread's waits on the printer service: cut at the teardown's bound.
  std::shared_ptr<reporting::PrintServiceCut> m_printCut = std::make_shared<reporting::PrintServiceCut>();
  // Where the last automatic print that went through went when that was the fallback folder, in words
  // with why, for the late-print events; empty otherwise.
  QString m_lastPrintedTo;
  // Reports whose automatic print failed during this run, printed again once their place takes jobs
  // (asked at each cycle, after that cycle's prints), and the rounds of owed prints that hand them over.
  OwedPrintRetry m_printRetry;
  // The reports owed when the run started (earlier runs'), and where the count of those a later round of
  // prints again printed is said, as the start's count is.
  std::set<OwedPrintRetry::Key> m_owedAtStart;
  std::function<void(int)> m_earlierRunsPrintedLate;
  void printAgainOnceThePlaceTakesJobs();
  std::unique_ptr<reckoner::Main> m_objReckoner;
  std::unique_ptr<IHomeMain> m_subscriber;
  std::shared_ptr<platform::IEventChannel> m_objNewDataChannel;
  std::shared_ptr<platform::IEventChannel> m_objScreenChannel;
  std::array<int32_t, 6> m_cookies{};
  std::unique_ptr<platform::TextServer> m_objTextServer;
  std::shared_ptr<IHomeResultFormatter> m_objResultFormatter;
  std::deque<ResultEvent> m_colResultEvents;
  // Sample and adjustment completions published in a fast cycle: printed in the next cycle that is not
  // fast (or at teardown), so a catch-up burst delays a report but never drops it.
  std::deque<std::pair<int32_t, QVariant>> m_colDeferredPrints;
  QString m_sSampleCup, m_sAccession, m_sResult, m_sTestName;
  // What the analyser measured for the result being handed to result calculation.
  QString m_sRawResult;
  double m_dtLastCycle = 0;
  bool m_bRecoveryModeON = false;
  globals::enumInstrumentMode m_enMode = globals::STANDARD_MODE;
  QString m_sUserID;
  QString m_sLotMessage;
  int32_t m_lTest249Color = 0;
  double m_dAmbientSystemHigh = 0;
  // The two users whose lot message marks every reagent as the analyser's own (settings, with the
  // long-standing values as defaults).
  QString m_sLotUserB1, m_sLotUserB2;

  TubeCollection m_loadChain, m_incubator, m_luminometer;
  ReagentCollection m_reagents;

  std::unique_ptr<RetrieveLotInfo> m_lotInfo;
  std::unique_ptr<RawData> m_rawData;
  std::unique_ptr<RetrieveReaVol> m_reaVol;
  std::unique_ptr<RetrieveTestInfo> m_testInfo;
  std::unique_ptr<RepetitiveTestResults> m_repetitive;
  std::unique_ptr<FollowupPatientSample> m_followup;
  std::unique_ptr<Temperature> m_temperature;

  // Load chain.
  globals::typeSampleInfo m_udtCurrentSample;  // its lDilution is the current dilution
  int16_t m_nCurrentSampleCup = 0;
  int16_t m_nLastSampleSeq = 0;
  int16_t m_nLastSampleSeqHi = 0;
  int32_t m_lCurrentSampleID = 0;
  int32_t m_lPreviousSampleID = 0;
  bool m_bAdjustmentInProgress = false;
  bool m_bLoadChainEmpty = false;
  bool m_currentCupHeld = false;
  // The kit warning each loaded tube's result got at its load (0: none), until the result is finished.
  std::map<int32_t, int32_t> m_kitWarningsAtLoad;
  int16_t m_nReagentPosition = 0;
  // Carousel.
  bool m_bCarouselRead = false;
  // The analyser reported its carousel to this host since it started (a carousel a stopped host stored
  // and this one took up is not such a report).
  bool m_bCarouselReported = false;
  // The results whose tubes entered the incubator before that report and whose kit the carousel known
  // then did not give.
  KitWaits m_kitWaits;
  std::unique_ptr<KitWaitAdapter> m_kitWaitAdapter;
  // The records of the status message being handled, and which of them are stored.
  StatusMessageRecords m_statusRecords{StatusMessageRecords::Store{
      [this](const QString& message, int32_t record) {
        return m_objReckoner && m_objReckoner->statusRecordStored(message, record);
      },
      [this](const QString& message, int32_t record) { m_objReckoner->noteStatusRecordStored(message, record); }}};
  // What a stopped host left, and where this host stands in taking it up.
  StoppedRun m_stoppedRun;
  instrument::typeReagentCarousel m_vReagentCarousel;
};

}  // namespace frontdesk
