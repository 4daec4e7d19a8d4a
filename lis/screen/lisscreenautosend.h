#pragma once
// Sends finished results to the LIS without a user's action. Subscribed to the home screen layer's
// screen events 2 (result complete), 3 (sample complete) and 15 (a stopped run closed): a result whose sample type has its
// autosend switch on and that passes the autosend rules (or any result in the maker's mode) gets its
// send tag set, joins the send queue, and the whole queue goes to the LIS manager when the LIS is
// active and no session runs. Results of a repeated test wait for their sample to complete; then the
// repeat-test majority picks the one result of the series that goes.
//
// It never raises to the publisher or the host: every failure becomes an ErrorEvent and the event is
// answered False.
#include "lis/manager/ilismgrcommand.h"
#include "lis/screen/ilisscreenevents.h"
#include "platform/core/eventchannel.h"

#include <QSet>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hostpanel {

class LISScreenDAWrapper;
class LISScreenConfigData;
class LISScreenControlPanel;
class LISScreenTestData;
class LISScreenSendTagOnly;
class LISScreenRepetitiveTests;

class LISScreenAutoSend : public platform::ISubscriber {
 public:
  // A repeat series: result id and its flag, in the order read.
  using RepeatSeries = std::vector<std::pair<int32_t, int32_t>>;

  // Without a command object it takes the LIS manager's (the process's one).
  explicit LISScreenAutoSend(std::shared_ptr<hostlink::ILISMgrCommand> command = {});
  ~LISScreenAutoSend() override;
  LISScreenAutoSend(const LISScreenAutoSend&) = delete;
  LISScreenAutoSend& operator=(const LISScreenAutoSend&) = delete;

  void setEventListener(ILISScreenEvents* listener) { m_listener = listener; }
  // After the control panel's Init (which makes the send queue); member 83 must be open on the
  // wrapper's data object with objTestData bound to it.
  void Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper,
            const std::shared_ptr<LISScreenConfigData>& objConfigData,
            const std::shared_ptr<LISScreenControlPanel>& objControlPanel,
            const std::shared_ptr<LISScreenTestData>& objTestData);
  void Destruct();
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

  // At start, after Init: the finished results that automatic sending has not judged yet (a stop came
  // between their finishing and their screen event 2) are judged as that event would have judged them,
  // and a finished patient sample with a result still held for its repeat series is decided as its
  // event 3 would have. The engine notes each result that finishes never sent, tagged or cleared
  // (ResultAutoSendsDue); a result leaves that record once judged, tagged or not, so a start reads what
  // a stop left, never the results that the rules declined before. A later change of the switches does
  // not send those: each result is judged once, with the rules of its event, as the events do.
  // Failures are reported like those of the events; a result or sample whose judgement failed stays for
  // the next start, the others go on.
  //
  // A large backlog is judged in slices, oldest first, so that the analyser is served between them:
  // BeginCatchUp marks the record's last entry, and the results that finish from then on are left to
  // their own events; each CatchUpSlice judges the next entries up to that mark, at most `maxResults`
  // and for about `maxMs` (at least one). What a stop leaves unjudged stays on the record.
  struct CatchUpProgress {
    int judged = 0;    // entries of the record read and judged in the slice
    int tagged = 0;    // results tagged and queued (with those a repeat series decided in the slice)
    int held = 0;      // patient results held for the repeat series of a sample not finished yet
    bool done = true;
  };
  void BeginCatchUp();
  CatchUpProgress CatchUpSlice(int maxResults, int maxMs);
  // The steady milliseconds a slice measures its time by (a monotonic clock unless a test sets one).
  void setSliceClock(std::function<int64_t()> milliseconds);
  bool CatchingUp() const { return m_catchingUp; }
  // The whole catch-up at once; answers how many results were tagged.
  int QueueUnsentResults();

  // The result of the series to send, 0 for none: flag 1 wins when it reaches the repeat count, else
  // flag 0 when it does; a series longer than the repeat count plus one is not decided.
  static int32_t MajorityQualitativeResultID(const RepeatSeries& series, int16_t repeatCount);

 private:
  enum class Outcome { NoRow, Held, Declined, Tagged };
  // A result that passes is queued; its send tag is set only when it is owed later (owedLater).
  Outcome ProcessAutosend(int32_t lResultID, bool skipHold);
  // The result is owed to automatic sending beyond this host's run: the engine noted it so as it finished
  // (ResultAutoSendsDue: the lab's LIS was switched on then), or the LIS is switched on now (a result a
  // repeat series decides later, which has left that record).
  bool owedLater(int32_t resultId);
  bool AutosendOK();
  // Whether the result's sample has an accession number to name its specimen to the LIS; a result
  // without one is said as held back (kResultWithoutSpecimenHeld).
  bool namesItsSpecimen(int32_t resultId);
  // The autosend switch of a sample type.
  bool autosendOn(int32_t sampleType);
  // Screen event 2's work on a finished result.
  Outcome resultComplete(int32_t resultId, int32_t sampleType);
  // Whether event 2's outcome leaves the result off the record of results still to judge: what it
  // judged not to send (tagging takes a result off there by itself); a patient result held for its
  // repeat series stays until its sample's event 3 decides, a held result of another type (no event
  // decides it) leaves.
  static bool judgedNotToSend(Outcome outcome, int32_t sampleType);
  // Screen event 3's work on a finished patient sample; its results held for a repeat series then leave
  // the record: their series is decided, or left as the rules leave it, and no later event of this
  // sample looks at them again.
  void sampleComplete(int32_t sampleId);
  // Screen event 15's work on a sample of a stopped run that a new run closed: its results the close
  // finished as interrupted, which have no event 2 of their own, are judged as that event would judge
  // them (those measured before have theirs, and the start's catch-up judges what a stop left), and a
  // patient sample is then decided as its event 3 would decide it.
  void stoppedRunSampleClosed(int32_t sampleId);
  // Takes the results that the condition names (?1: the id) off the record of results still to judge.
  void judged(const QString& which, int32_t id);
  // The next entries of the start's catch-up, in the record's order.
  struct Due {
    int64_t entry;
    int32_t resultId;
    int32_t sampleType;
    int32_t sampleId;
    bool sampleFinished;
  };
  std::vector<Due> resultsToJudge(int maxResults);
  // Runs one step of the catch-up; a failure is told with the catch-up's trail and answers false.
  bool catchUpStep(const std::function<void()>& work);
  void ProcessRepetitiveTests(int32_t lSampleID);
  void readSeries(RepeatSeries& series, int16_t& repeatCount);
  void MarkOtherResultsAsSent(const RepeatSeries& series, int32_t chosen);
  void raiseError(int32_t number, const QString& source);

  std::shared_ptr<hostlink::ILISMgrCommand> m_objLISCommand;
  std::shared_ptr<LISScreenConfigData> m_objConfigData;
  std::shared_ptr<LISScreenDAWrapper> m_objDAWrapper;
  std::shared_ptr<LISScreenControlPanel> m_objControlPanel;
  std::unique_ptr<LISScreenSendTagOnly> m_objSendTagOnly;
  std::unique_ptr<LISScreenRepetitiveTests> m_objRepetitiveTests;
  ILISScreenEvents* m_listener = nullptr;
  // The start's catch-up: the record's entries after m_catchUpAt up to m_catchUpEnd are still to judge;
  // the samples whose repeat series it decided are not decided again.
  bool m_catchingUp = false;
  int64_t m_catchUpAt = 0;
  int64_t m_catchUpEnd = 0;
  QSet<int32_t> m_catchUpSamples;
  std::function<int64_t()> m_sliceClock;
};

}  // namespace hostpanel
