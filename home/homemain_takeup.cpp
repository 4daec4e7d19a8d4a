// The stored tube positions: written with each tube load, and what a host started anew makes of those
// a stopped one left. The rule is StoppedRun's; here it is applied to the model.
#include "home/homemain.h"

#include "home/frontdeskerror.h"
#include "home/tubemodelrecord.h"

#include "platform/db/connection.h"

#include <algorithm>

namespace frontdesk {

void HomeMain::storeTubeModel(const QString& message) {
  m_objReckoner->storeTubeModel(message, TubeModelRecord::write(tubeModelState(), m_enMode));
}

std::vector<int32_t> HomeMain::temperatureMarks() const {
  std::vector<int32_t> marks;
  for (const TubeCollection* collection : {&m_loadChain, &m_incubator, &m_luminometer})
    for (const auto& tube : *collection) marks.push_back(tube->TempStatus);
  return marks;
}

std::optional<int> HomeMain::StoppedRunMessageNumber() {
  if (!m_objReckoner) return std::nullopt;
  const std::optional<reckoner::StoredTubeModel::Row> stored = m_objReckoner->storedTubeModel();
  if (!stored) return std::nullopt;
  return StoppedRun::messageNumber(stored->message);
}

bool HomeMain::StoppedRunMessageResultStored() {
  if (!m_objReckoner) return false;
  const std::optional<reckoner::StoredTubeModel::Row> stored = m_objReckoner->storedTubeModel();
  return stored && m_objReckoner->statusRecordStored(stored->message, instrument::ResultInfo);
}

void HomeMain::NoteRunCommand() {
  if (m_objReckoner) m_objReckoner->noteRunBegun();
}

bool HomeMain::StoppedRunBegunWithoutMessage() { return m_objReckoner && m_objReckoner->runBegunWithoutMessage(); }

double HomeMain::analyserCycleSeconds() const {
  return cycleLength() ? cycleLength()->count() / 1000.0 : static_cast<double>(CycleFrequency());
}

void HomeMain::publishNotTakenUp(const QString& why) {
  ErrorChannel(FrontdeskError::TubeModelNotTakenUp, QStringLiteral("TakeUpTubeModel"),
               QStringLiteral("the tube positions a stopped host stored are not taken up: %1; tubes loaded before this "
                              "start are placed as recovery mode places them")
                   .arg(why));
}

int HomeMain::stoppedRunsLastSample(const std::optional<reckoner::StoredTubeModel::Row>& stored) {
  if (!m_bRecoveryModeON) return 0;
  // The stopped host's last sample when its positions can be read (a sample of the run may be in
  // process still where later ones finished), else the highest one still in process.
  int last = StoppedRun::highestSampleInProcess(*m_objStrongbox->GetDBConnection());
  if (stored) {
    const TubeModelRecord::Read read =
        TubeModelRecord::read(stored->model, m_enMode, kLoadChainPositions, kIncubatorPositions, kLuminometerPositions);
    if (read.state) last = std::max(last, static_cast<int>(read.state->lastSampleSeq));
  }
  return last;
}

void HomeMain::takeUpStoredTubeModel() {
  const uint64_t failuresBefore = handlingFailures();
  const std::optional<reckoner::StoredTubeModel::Row> stored = m_objReckoner->storedTubeModel();
  // Not read: judged at the message's next delivery.
  if (handlingFailures() != failuresBefore) return;
  guard("TakeUpTubeModel", [&] {
    const int lastSample = stoppedRunsLastSample(stored);
    const std::shared_ptr<instrument::IIPCommand> command = libraryCommand();
    const bool messagesLost = command && command->ResumedMessagesLost();
    if (!stored || !m_bRecoveryModeON) {
      m_stoppedRun.nothingToTakeUp(lastSample);
      if (stored && !messagesLost) takeUpStoredCarousel(*stored);
      return;
    }
    const StoppedRun::Start start{stored->message, m_statusRecords.statusMessage(), lastSample, messagesLost};
    applyStoppedRunAnswer(m_stoppedRun.firstMessage(start, [&] {
      TubeModelRecord::Read read =
          TubeModelRecord::read(stored->model, m_enMode, kLoadChainPositions, kIncubatorPositions, kLuminometerPositions);
      QString problem = read.state ? StoppedRun::unstoredTube(*read.state, *m_objStrongbox->GetDBConnection()) : read.problem;
      if (!problem.isEmpty()) read.state.reset();
      return StoppedRun::Read{std::move(read.state), problem};
    }), stored->message);
  });
  // A judgement that a failure cut short (a row of a tube that could not be read, the stopped run not
  // closed) is made again at the message's next delivery.
  if (handlingFailures() != failuresBefore && !m_stoppedRun.unjudged()) m_stoppedRun.answerNotApplied();
}

void HomeMain::takeUpStoredCarousel(const reckoner::StoredTubeModel::Row& stored) {
  // Only for the analyser's run that the stopped host stored: its first message here follows the stored
  // one (the proxy asked for the messages after it, and the analyser still held them).
  if (m_bCarouselRead || !StoppedRun::numberGap(stored.message, m_statusRecords.statusMessage()).isEmpty()) return;
  const TubeModelRecord::Read read =
      TubeModelRecord::read(stored.model, m_enMode, kLoadChainPositions, kIncubatorPositions, kLuminometerPositions);
  if (!read.state || !read.state->carousel) return;
  m_vReagentCarousel = *read.state->carousel;
  RetrieveReagentCarousel();
}

void HomeMain::judgePositionsOnTrial(int32_t lEventID, QVariant& vData) {
  const uint64_t failuresBefore = handlingFailures();
  guard("TakeUpTubeModel", [&] {
    StoppedRun::Fit fit;
    if (lEventID == instrument::ScreenInfo) {
      const instrument::typeScreenData* screen = globals::recordIn<instrument::typeScreenData>(vData);
      if (!screen) return;
      fit = StoppedRun::screenFit(tubeModelState(), *screen);
    } else {
      const instrument::typeTestResults* measured = globals::recordIn<instrument::typeTestResults>(vData);
      if (!measured) return;
      const auto db = m_objStrongbox->GetDBConnection();
      fit = StoppedRun::measurementFit(tubeModelState(), *measured, [&](int32_t sampleId) -> std::optional<int> {
        const QVariant sequence = db->scalar(QStringLiteral("SELECT Sam_SeqNum FROM Samples WHERE Sam_ID = ?"), {sampleId});
        return sequence.isNull() ? std::nullopt : std::optional<int>(sequence.toInt());
      });
    }
    applyStoppedRunAnswer(m_stoppedRun.report(fit), QString());
  });
  // An answer a failure cut short (the stopped run not closed) is given again at the message's next delivery.
  if (handlingFailures() != failuresBefore && !m_stoppedRun.onTrial()) m_stoppedRun.answerNotApplied();
}

void HomeMain::judgeFirstCup(QVariant& vData) {
  const instrument::typeScreenData* screen = globals::recordIn<instrument::typeScreenData>(vData);
  // A record that is not one is reported where the screen data is handled.
  const std::optional<int> cup = screen ? StoppedRun::firstSampleCup(*screen) : std::nullopt;
  if (!cup) return;
  const uint64_t failuresBefore = handlingFailures();
  guard("TakeUpTubeModel", [&] { applyStoppedRunAnswer(m_stoppedRun.firstCup(*cup), QString()); });
  // The stopped run not closed: the cup is judged again at the message's next delivery.
  if (handlingFailures() != failuresBefore) m_stoppedRun.answerNotApplied();
}

void HomeMain::applyStoppedRunAnswer(StoppedRun::Answer answer, const QString& storedMessage) {
  // Closed first: should that fail, the message goes unanswered and is judged again when it comes back.
  if (answer.closeStoppedRun) closeStoppedRun();
  switch (answer.step) {
    case StoppedRun::Answer::Step::None:
      break;
    case StoppedRun::Answer::Step::TakeUp:
    case StoppedRun::Answer::Step::TakeUpOnTrial:
      takeUpPositions(*answer.positions, storedMessage);
      if (answer.step == StoppedRun::Answer::Step::TakeUp) sayTakenUp();
      break;
    case StoppedRun::Answer::Step::Settle:
      sayTakenUp();
      break;
    case StoppedRun::Answer::Step::Leave:
      publishNotTakenUp(answer.why);
      break;
    case StoppedRun::Answer::Step::Drop:
      dropTakenUpPositions(answer.why);
      break;
  }
}

void HomeMain::takeUpPositions(TubeModelState state, const QString& storedMessage) {
  state.queuedEvents = m_colResultEvents.size();
  restoreTubeModel(state);
  m_stoppedRun.positionsStored(storedMessage);
  m_nReagentPosition = state.reagentPosition;
  // The analyser reports its carousel to a host that joins it, but may first send the message it
  // kept: until the report comes, the carousel is the one the stopped host knew when it stored.
  if (!m_bCarouselRead && state.carousel) {
    m_vReagentCarousel = *state.carousel;
    RetrieveReagentCarousel();
  }
}

void HomeMain::sayTakenUp() {
  const auto tubes = [](const TubeCollection& collection) {
    return std::count_if(collection.begin(), collection.end(), [](const auto& tube) { return tube->Status != 0; });
  };
  ErrorChannel(FrontdeskError::TubeModelTakenUp, QStringLiteral("TakeUpTubeModel"),
               QStringLiteral("%1 on the load chain, %2 in the incubator, %3 in the luminometer")
                   .arg(tubes(m_loadChain))
                   .arg(tubes(m_incubator))
                   .arg(tubes(m_luminometer)));
}

void HomeMain::dropTakenUpPositions(const QString& why) {
  // Empty positions, as a host that took nothing up has them; the carousel stays until the analyser
  // reports its own.
  TubeModelState empty;
  const auto fill = [](std::vector<TubeModelState::Position>& positions, int count) {
    for (int i = 0; i < count; ++i) positions.push_back({std::make_shared<DisplayTube>(), DisplayTube()});
  };
  fill(empty.loadChain, kLoadChainPositions);
  fill(empty.incubator, kIncubatorPositions);
  fill(empty.luminometer, kLuminometerPositions);
  empty.queuedEvents = m_colResultEvents.size();
  restoreTubeModel(empty);
  publishNotTakenUp(QStringLiteral("the first message that reports a tube does not fit them: %1").arg(why));
}

void HomeMain::closeStoppedRun() {
  const std::vector<StoppedRun::Closed> ended = StoppedRun::closeInterrupted(*m_objStrongbox->GetDBConnection());
  for (const StoppedRun::Closed& sample : ended) {
    const QString named = QStringLiteral("cup %1, sample %2 (%3): the analyser began a new run")
                              .arg(sample.cup)
                              .arg(sample.sampleId)
                              .arg(sample.accession.isEmpty() ? QStringLiteral("no accession number") : sample.accession);
    ErrorChannel(FrontdeskError::SampleOfStoppedRunClosed, QStringLiteral("TakeUpTubeModel"),
                 sample.waitsAgain && sample.measuredBefore > 0
                     ? named + QStringLiteral(" when it was measured in part (%1 measured, kept); it waits again for its "
                                              "cup on the worklist for the tests never measured: played again, the cup "
                                              "measures those under its name, and the readings of the tests measured "
                                              "before are kept in the event log, not stored")
                                   .arg(sample.measuredBefore == 1 ? QStringLiteral("1 result")
                                                                   : QStringLiteral("%1 results").arg(sample.measuredBefore))
                 : sample.waitsAgain
                     ? named + QStringLiteral(" before any of its tests was measured; it waits again for its cup on the "
                                              "worklist: played again, the cup is measured under its name")
                     : named + QStringLiteral("; %1 never measured closed as interrupted, run the sample again%2")
                                   .arg(sample.resultsInterrupted == 1
                                            ? QStringLiteral("1 result")
                                            : QStringLiteral("%1 results").arg(sample.resultsInterrupted))
                                   .arg(sample.reportDropped
                                            ? QStringLiteral("; it holds no result, so no automatic report is printed")
                                            : QString()));
  }
  // Only the closed ones are finished; those waiting again are the next run's.
  QList<int32_t> closedIds, waitingIds;
  for (const StoppedRun::Closed& sample : ended) (sample.waitsAgain ? waitingIds : closedIds) << sample.sampleId;
  if (!waitingIds.empty()) UpdateHomeScreen(StoppedRunWaitsAgain, QVariant::fromValue(waitingIds));
  // What they set off (their ratio rows, a follow-up sample) is owed since they were closed: done now,
  // before their reports, which show it.
  doOwedSampleSteps(std::vector<int32_t>(closedIds.begin(), closedIds.end()));
  // Their results go to the LIS side now too.
  if (!closedIds.empty()) UpdateHomeScreen(StoppedRunClosed, QVariant::fromValue(closedIds));
  // Their reports are owed now: handed to the print thread at once, in order, so that they come during
  // the new run and not only at the host's next start; each is said as a report of a sample the new run
  // closed, not as one a stop had left.
  if (closedIds.empty() || !m_report) return;
  std::set<int32_t> owed;
  for (const StoppedRun::Closed& sample : ended)
    if (!sample.waitsAgain && !sample.reportDropped) owed.insert(sample.sampleId);
  guard("PrintMissedReports", [&] {
    const auto late = std::make_shared<LatePrints>();
    late->closedByNewRun = true;
    handOverMissedSamples([] { return false; }, late, owed);
    endMissedReports(late, {});
  });
}

}  // namespace frontdesk
