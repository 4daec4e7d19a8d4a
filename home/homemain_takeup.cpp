// The stored tube positions: written with each tube load, and what a host started anew makes of those
// a stopped one left. The rule is StoppedRun's; here it is applied to the model.
#include "home/homemain.h"

#include "home/frontdeskerror.h"
#include "home/tubemodelrecord.h"

#include "platform/core/clock.h"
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
  if (!m_bRecoveryModeON || !m_objReckoner) return std::nullopt;
  const std::optional<reckoner::StoredTubeModel::Row> stored = m_objReckoner->storedTubeModel();
  return stored ? StoppedRun::messageNumber(stored->message) : std::nullopt;
}

std::optional<double> HomeMain::secondsSince(const QString& message) {
  // The latest delivery of that text; the raw log is read from its end.
  const QVariant stored = m_objStrongbox->GetDBConnection()->scalar(
      QStringLiteral("SELECT TimeCreated FROM RawData WHERE Data = ? ORDER BY RawData_ID DESC LIMIT 1"), {message});
  if (stored.isNull()) return std::nullopt;
  return (platform::Clock::now() - stored.toDouble()) * 86400.0;
}

void HomeMain::publishNotTakenUp(const QString& why) {
  ErrorChannel(FrontdeskError::TubeModelNotTakenUp, QStringLiteral("TakeUpTubeModel"),
               QStringLiteral("the tube positions a stopped host stored are not taken up: %1; tubes loaded before this "
                              "start are placed as recovery mode places them")
                   .arg(why));
}

void HomeMain::takeUpStoredTubeModel() {
  const uint64_t failuresBefore = handlingFailures();
  const std::optional<reckoner::StoredTubeModel::Row> stored = m_objReckoner->storedTubeModel();
  // Not read: judged at the message's next delivery.
  if (handlingFailures() != failuresBefore) return;
  // Outside recovery mode no sample is in process: the stopped run ended, and none of its tubes waits
  // for anything.
  if (!stored || !m_bRecoveryModeON) {
    m_stoppedRun.stage(StoppedRun::Stage::Settled);
    return;
  }
  guard("TakeUpTubeModel", [&] {
    QString problem = StoppedRun::numberGap(stored->message, m_statusRecords.statusMessage());
    std::optional<TubeModelState> state;
    if (problem.isEmpty()) {
      TubeModelRecord::Read read =
          TubeModelRecord::read(stored->model, m_enMode, kLoadChainPositions, kIncubatorPositions, kLuminometerPositions);
      state = std::move(read.state);
      problem = state ? StoppedRun::unstoredTube(*state, *m_objStrongbox->GetDBConnection()) : read.problem;
      if (!problem.isEmpty()) state.reset();
    }
    if (!state) {
      // Closed first: should that fail, the message goes unanswered and is judged again when it comes back.
      if (StoppedRun::numberingBeganAgain(stored->message, m_statusRecords.statusMessage(),
                                          secondsSince(stored->message), CycleFrequency()))
        closeStoppedRun();
      publishNotTakenUp(problem);
      return;
    }
    state->queuedEvents = m_colResultEvents.size();
    restoreTubeModel(*state);
    m_stoppedRun.modelMessage(stored->message);
    m_nReagentPosition = state->reagentPosition;
    // The analyser reports its carousel to a host that joins it, but may first send the message it
    // kept: until the report comes, the carousel is the one the stopped host knew when it stored.
    if (!m_bCarouselRead && state->carousel) {
      m_vReagentCarousel = *state->carousel;
      RetrieveReagentCarousel();
    }
    // The same message come again is the stopped host's own; the next number proves nothing alone.
    if (m_statusRecords.statusMessage() == stored->message)
      settleTakeUp();
    else
      m_stoppedRun.stage(StoppedRun::Stage::OnTrial);
  });
  // A judgement that a failure cut short (a row of a tube that could not be read) is made again at the
  // message's next delivery.
  if (handlingFailures() != failuresBefore) {
    m_stoppedRun.stage(StoppedRun::Stage::Unjudged);
  } else if (m_stoppedRun.stage() == StoppedRun::Stage::Unjudged) {
    m_stoppedRun.stage(StoppedRun::Stage::Settled);
  }
}

void HomeMain::judgePositionsOnTrial(int32_t lEventID, QVariant& vData) {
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
    if (!fit.misfit.isEmpty())
      dropTakenUpPositions(fit.misfit);
    else if (fit.decisive)
      settleTakeUp();
  });
}

void HomeMain::settleTakeUp() {
  m_stoppedRun.stage(StoppedRun::Stage::Settled);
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
  m_stoppedRun.stage(StoppedRun::Stage::Settled);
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
  const std::vector<StoppedRun::Closed> closed = StoppedRun::closeInterrupted(*m_objStrongbox->GetDBConnection());
  for (const StoppedRun::Closed& sample : closed)
    ErrorChannel(FrontdeskError::SampleOfStoppedRunClosed, QStringLiteral("TakeUpTubeModel"),
                 QStringLiteral("cup %1, sample %2 (%3): the analyser began a new run; %4 results never measured "
                                "removed, run the sample again")
                     .arg(sample.cup)
                     .arg(sample.sampleId)
                     .arg(sample.accession.isEmpty() ? QStringLiteral("no accession number") : sample.accession)
                     .arg(sample.resultsRemoved));
}

}  // namespace frontdesk
