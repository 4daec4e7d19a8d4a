#include "home/stoppedrun.h"

#include "home/analyserrunrecord.h"

#include "instrument/hextext.h"
#include "instrument/recordbuilder.h"
#include "platform/core/clock.h"
#include "platform/core/invariant.h"
#include "platform/db/connection.h"
#include "results/controlbytedecoder.h"

#include <utility>

namespace frontdesk {

namespace {
bool standsForATest(const DisplayTube& tube) { return tube.SampleID != 0 && !tube.IsCup; }
}  // namespace

StoppedRun::Answer StoppedRun::firstMessage(const Start& start, const std::function<Read()>& readPositions) {
  moveTo(Stage::Unjudged, Stage::Settled);
  m_now.stoppedRunsLastSample = start.stoppedRunsLastSample;
  Answer answer;
  if (start.messagesLost) {
    // Only a power cycle loses what the analyser sent: a new run, whatever the numbers say.
    answer.step = Answer::Step::Leave;
    answer.why = QStringLiteral("the analyser no longer holds the messages after them (asked for, they never came): it "
                                "was switched off and on");
    answer.closeStoppedRun = true;
    m_now.stoppedRunsLastSample = 0;
    return answer;
  }
  QString problem = numberGap(start.storedMessage, start.firstMessage);
  if (problem.isEmpty()) {
    Read read = readPositions();
    answer.positions = std::move(read.positions);
    problem = answer.positions ? QString() : read.problem;
  }
  if (!answer.positions) {
    answer.step = Answer::Step::Leave;
    answer.why = problem;
    return answer;
  }
  m_now.holdsPositions = true;
  // The same message come again is the stopped host's own; the next number proves nothing alone.
  if (start.firstMessage == start.storedMessage) {
    answer.step = Answer::Step::TakeUp;
  } else {
    answer.step = Answer::Step::TakeUpOnTrial;
    m_now.stage = Stage::OnTrial;
  }
  return answer;
}

void StoppedRun::nothingToTakeUp(int stoppedRunsLastSample) {
  moveTo(Stage::Unjudged, Stage::Settled);
  m_now.stoppedRunsLastSample = stoppedRunsLastSample;
}

StoppedRun::Answer StoppedRun::report(const Fit& fit) {
  Answer answer;
  if (!fit.misfit.isEmpty()) {
    moveTo(Stage::OnTrial, Stage::Settled);
    m_now.holdsPositions = false;
    answer.step = Answer::Step::Drop;
    answer.why = fit.misfit;
    answer.closeStoppedRun = fit.newRun;
  } else if (fit.decisive) {
    moveTo(Stage::OnTrial, Stage::Settled);
    answer.step = Answer::Step::Settle;
  }
  // The first sample cup since the start is judged against the positions; a new run closed leaves
  // nothing for a later cup to close.
  if (fit.sampleCup || answer.closeStoppedRun) m_now.stoppedRunsLastSample = 0;
  return answer;
}

StoppedRun::Answer StoppedRun::firstCup(int reportedSequence) {
  // Only the first cup, and only with the positions settled: on trial, report() judges it.
  VL_INVARIANT(awaitsFirstCup());
  m_beforeAnswer = m_now;
  Answer answer;
  const int lastSample = std::exchange(m_now.stoppedRunsLastSample, 0);
  if (!beginsNewRun(reportedSequence, lastSample)) return answer;
  answer.closeStoppedRun = true;
  if (m_now.holdsPositions) {
    m_now.holdsPositions = false;
    answer.step = Answer::Step::Drop;
    answer.why =
        QStringLiteral("it loads sample number %1, the stopped run's last sample is number %2").arg(reportedSequence).arg(lastSample);
  }
  return answer;
}

bool StoppedRun::beginsNewRun(int reportedSequence, int lastSample) {
  // A run's samples are numbered upward from 1; a cup reported as 1 after sample 64 may be sample 65,
  // whose high part the analyser has not raised yet.
  return reportedSequence == 1 && lastSample > 1 && lastSample + 1 != reportedSequence + kLowPartNumbers;
}

void StoppedRun::answerNotApplied() {
  // Only an answer given can be taken back, and only once.
  VL_INVARIANT(m_beforeAnswer.has_value());
  m_now = *m_beforeAnswer;
  m_beforeAnswer.reset();
}

void StoppedRun::moveTo(Stage from, Stage to) {
  // A message judged twice, or a report judged with no positions on trial, would decide silently
  // against what the host already did.
  VL_INVARIANT(m_now.stage == from);
  m_beforeAnswer = m_now;
  m_now.stage = to;
}

void StoppedRun::positionsStored(const QString& message) {
  m_positionsMessage = message;
  m_positionsWritten = true;
}

std::optional<int> StoppedRun::messageNumber(const QString& body) {
  const QStringView digits = QStringView(body).mid(instrument::RecordBuilder::kSequencePosition - 1, 2);
  if (digits.size() != 2 || !instrument::HexText::isUpperHex(digits)) return std::nullopt;
  return instrument::HexText::HexToDec(digits);
}

QString StoppedRun::numberGap(const QString& storedMessage, const QString& firstMessage) {
  if (firstMessage.isEmpty())
    return QStringLiteral("the analyser's first message came without its raw text (diagnostic mode)");
  if (storedMessage.isEmpty()) return QStringLiteral("they follow no message of the analyser's (diagnostic mode)");
  if (firstMessage == storedMessage) return QString();
  const std::optional<int> now = messageNumber(firstMessage);
  const std::optional<int> stored = messageNumber(storedMessage);
  if (!now || !stored) return QStringLiteral("a message's number cannot be read");
  if (*now != (*stored + 1) % kMessageNumbers)
    return QStringLiteral("the analyser's first message is number %1, the positions follow number %2").arg(*now).arg(*stored);
  return QString();
}

std::optional<int> StoppedRun::firstSampleCup(const instrument::typeScreenData& screen) {
  for (int i = 0; i < instrument::kLoadChainPositions && i < screen.udtLoadChain.size(); ++i) {
    const instrument::typeLoadTube& entry = screen.udtLoadChain.at(i);
    if (entry.nTubeCode == kEndOfList) break;
    if (entry.nTubeCode == kSampleCup) return reportedSequence(screen, entry);
  }
  return std::nullopt;
}

int StoppedRun::reportedSequence(const instrument::typeScreenData& screen, const instrument::typeLoadTube& cup) {
  return kLowPartNumbers * screen.nSampleSeqHi + cup.nAssayNumber / 4;
}

StoppedRun::Fit StoppedRun::screenFit(const TubeModelState& positions, const instrument::typeScreenData& screen) {
  Fit fit;
  // The sample being loaded and the last sample number, as the load chain's handling carries them on.
  bool sampleBeingLoaded = positions.currentSample.lSampleID != 0;
  int lastSequence = positions.lastSampleSeq;
  int lastHigh = positions.lastSampleSeqHi;
  for (int i = 0; i < instrument::kLoadChainPositions && i < screen.udtLoadChain.size(); ++i) {
    const instrument::typeLoadTube& entry = screen.udtLoadChain.at(i);
    if (entry.nTubeCode == kEndOfList) break;
    if (entry.nTubeCode == kSampleCup) {
      fit.decisive = true;
      fit.sampleCup = true;
      const int reported = reportedSequence(screen, entry);
      // The low part may wrap before the analyser raises the high part.
      const int sequence = lastSequence != 0 && screen.nSampleSeqHi == lastHigh && lastSequence > reported
                               ? reported + kLowPartNumbers
                               : reported;
      if (lastSequence != 0 && sequence != lastSequence + 1) {
        fit.misfit = QStringLiteral("it loads sample number %1, the positions' last sample is number %2")
                         .arg(reported)
                         .arg(lastSequence);
        // A run's samples are numbered upward from 1: the first of a run that began after the stop (the
        // cup of sample 65 reported as 1 fits them above).
        fit.newRun = reported == 1 && lastSequence > 1;
        return fit;
      }
      lastSequence = sequence;
      lastHigh = screen.nSampleSeqHi;
      sampleBeingLoaded = true;
    } else if ((entry.nTubeCode >= 0 && entry.nTubeCode < kFirstNonTestCode) || entry.nTubeCode == kDilutionCup) {
      fit.decisive = true;
      if (!sampleBeingLoaded) {
        fit.misfit = QStringLiteral("it loads a tube of a sample whose cup the positions do not hold");
        return fit;
      }
    }
  }
  if (screen.nLum_Control == kTransferToLuminometer) {
    fit.decisive = true;
    if (positions.incubator.size() < static_cast<size_t>(kBeforeLuminometerEntry) ||
        !standsForATest(positions.incubator[kBeforeLuminometerEntry - 1].held)) {
      fit.misfit = QStringLiteral("it carries a tube into the luminometer where the positions hold none");
      return fit;
    }
  }
  return fit;
}

StoppedRun::Fit StoppedRun::measurementFit(const TubeModelState& positions, const instrument::typeTestResults& measured,
                                           const SequenceOfSample& sequenceOf) {
  Fit fit;
  const reckoner::typeControlByteInfo control = reckoner::ControlByteDecoder::CheckControlByte(measured.nControl);
  // A control byte without meaning names no tube.
  if (!control.Measured && control.ErrorStatus < globals::kFirstStatusWithoutDose) return fit;
  fit.decisive = true;
  for (const auto& position : positions.luminometer) {
    const DisplayTube& tube = position.held;
    if (standsForATest(tube) && tube.SampleCup == measured.nSampleNumber &&
        sequenceOf(tube.SampleID) == std::optional<int>(measured.nSampleSequence))
      return fit;
  }
  fit.misfit = QStringLiteral("it measures a test of sample number %1 in cup %2, for which no tube of the positions "
                              "stands in the luminometer")
                   .arg(measured.nSampleSequence)
                   .arg(measured.nSampleNumber);
  return fit;
}

QString StoppedRun::unstoredTube(const TubeModelState& positions, platform::db::Connection& db) {
  for (const auto* collection : {&positions.loadChain, &positions.incubator, &positions.luminometer}) {
    for (const auto& position : *collection) {
      const DisplayTube& tube = position.held;
      if (tube.ResultID != 0) {
        const QVariant sample =
            db.scalar(QStringLiteral("SELECT Res_SamplesID FROM Results WHERE Res_ID = ?"), {tube.ResultID});
        if (sample.isNull() || sample.toInt() != tube.SampleID)
          return QStringLiteral("result %1 of sample %2 that a tube stands for is no longer stored")
              .arg(tube.ResultID)
              .arg(tube.SampleID);
      } else if (tube.SampleID != 0 &&
                 db.scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_ID = ?"), {tube.SampleID}).toInt() == 0) {
        return QStringLiteral("sample %1 that a tube stands for is no longer stored").arg(tube.SampleID);
      }
    }
  }
  return QString();
}

std::vector<StoppedRun::Closed> StoppedRun::closeInterrupted(platform::db::Connection& db) {
  std::vector<Closed> closed;
  const int finished = globals::kFirstFinishedStatus;
  const int held = globals::STATUS_HELD;
  db.runAtomically([&] {
    closed.clear();
    {
      auto statement = db.prepareCached(QStringLiteral("SELECT Sam_ID, Sam_CupNum, Sam_AccessionNum FROM Samples WHERE "
                                                       "Sam_Status BETWEEN %1 AND %2 ORDER BY Sam_ID")
                                            .arg(globals::STATUS_IN_PROCESS)
                                            .arg(finished - 1));
      while (statement->step())
        closed.push_back({statement->value(0).toInt(), statement->value(1).toInt(), statement->value(2).toString()});
    }
    // The newest first: of samples in process on one cup (runs stopped one after another), only the
    // newest may wait for it again, and never where another sample already waits for that cup: the cup
    // played again must find one sample.
    for (auto sample = closed.rbegin(); sample != closed.rend(); ++sample) {
      // Measured: finished, or held for its kit's adjustment with its reading stored.
      const bool measured = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID = ? AND "
                                                     "(Res_Status >= ? OR Res_Status = ?)"),
                                      {sample->sampleId, finished, held})
                                .toInt() > 0;
      const bool cupTaken = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_SeqNum = 0 AND Sam_CupNum = ? "
                                                     "AND Sam_Status = ?"),
                                      {sample->cup, static_cast<int>(globals::STATUS_PENDING)})
                                .toInt() > 0;
      // Measured in part, each test whole or not at all: what was measured stays, the rest is measured
      // again from its cup played again.
      sample->waitsAgain = !cupTaken && (!measured || measuredTestByTest(db, sample->sampleId));
      if (sample->waitsAgain) {
        sample->measuredBefore = waitAgainForTheCup(db, sample->sampleId);
        continue;
      }
      sample->resultsInterrupted =
          db.Execute(QStringLiteral("UPDATE Results SET Res_Status = ? WHERE Res_SamplesID = ? AND Res_Status < ? AND "
                                    "Res_Status <> ?"),
                     {static_cast<int>(globals::STATUS_INTERRUPTED), sample->sampleId, finished, held});
      db.Execute(QStringLiteral("UPDATE Samples SET Sam_Status = ? WHERE Sam_ID = ?"),
                 {static_cast<int>(globals::STATUS_FINISHED), sample->sampleId});
      // Its automatic report prints what it holds; one that holds no result at all has nothing to print.
      if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID = ?"), {sample->sampleId}).toInt() == 0)
        sample->reportDropped =
            db.Execute(QStringLiteral("DELETE FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?"), {sample->sampleId}) > 0;
    }
    // The new run follows the interrupted one: a cup of that run's measured samples, played again, is
    // known for theirs.
    AnalyserRunRecord::beginAfterInterrupted(db, platform::Clock::utcSeconds());
  });
  return closed;
}

bool StoppedRun::measuredTestByTest(platform::db::Connection& db, int32_t sampleId) {
  // Not an adjustor (its replicates make one adjustment); a row never measured to measure again; and no
  // test measured in part (replicates split between runs) or measured on a row whose test is not known.
  if (db.scalar(QStringLiteral("SELECT Sam_Type FROM Samples WHERE Sam_ID = ?"), {sampleId}).toInt() == globals::SAMPLE_ADJUSTOR)
    return false;
  const QString measuredRow = QStringLiteral("(Res_Status >= %1 OR Res_Status = %2)")
                                  .arg(globals::kFirstFinishedStatus)
                                  .arg(static_cast<int>(globals::STATUS_HELD));
  const int unmeasured =
      db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID = ? AND NOT ") + measuredRow, {sampleId}).toInt();
  const int split = db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT Kits_TestsID AS test, SUM(CASE WHEN %1 THEN 1 ELSE "
                                             "0 END) AS measured, COUNT(*) AS made FROM Results LEFT JOIN Kits ON Kits_ID = "
                                             "Res_KitsID WHERE Res_SamplesID = ? GROUP BY Kits_TestsID) WHERE measured > 0 AND "
                                             "(measured < made OR test IS NULL)")
                                  .arg(measuredRow),
                              {sampleId})
                        .toInt();
  return unmeasured > 0 && split == 0;
}

int StoppedRun::waitAgainForTheCup(platform::db::Connection& db, int32_t sampleId) {
  // Its rows never measured go; what hangs on them: an order of the LIS's waits for the result its cup
  // makes again; a QC row of a control's result goes with the result. Those measured stay.
  const QString neverMeasured = QStringLiteral("(SELECT Res_ID FROM Results WHERE Res_SamplesID = ? AND Res_Status < %1 AND "
                                               "Res_Status <> %2)")
                                    .arg(globals::kFirstFinishedStatus)
                                    .arg(static_cast<int>(globals::STATUS_HELD));
  db.Execute(QStringLiteral("UPDATE LISTests SET LISTst_ResultsID = 0 WHERE LISTst_ResultsID IN ") + neverMeasured, {sampleId});
  db.Execute(QStringLiteral("DELETE FROM ControlLevelResults WHERE CLR_ResultsID IN ") + neverMeasured, {sampleId});
  db.Execute(QStringLiteral("DELETE FROM QCEvaluation WHERE QCEval_ResultsID IN ") + neverMeasured, {sampleId});
  db.Execute(QStringLiteral("DELETE FROM Results WHERE Res_ID IN ") + neverMeasured, {sampleId});
  // An adjustor's set-up undone; the adjustment it began is set aside when no other level holds it.
  std::vector<int32_t> adjustments;
  {
    auto statement = db.prepareCached(QStringLiteral(
        "SELECT DISTINCT AS_AdjustmentHistoriesID FROM AdjustorSamples WHERE AS_SamplesID = ? AND AS_AdjustmentHistoriesID <> 0"));
    statement->bindAll({sampleId});
    while (statement->step()) adjustments.push_back(statement->value(0).toInt());
  }
  db.Execute(QStringLiteral("UPDATE AdjustorSamples SET AS_Status = 0, AS_AdjustmentHistoriesID = 0, AS_Mean = 0, "
                            "AS_CV = 0, AS_DroppedIndex = 0 WHERE AS_SamplesID = ?"),
             {sampleId});
  for (const int32_t adjustment : adjustments)
    db.Execute(QStringLiteral("UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = ? WHERE AdjHist_ID = ? AND "
                              "AdjHist_CalibrationStatus IN (?, ?, ?, ?, ?, ?) AND NOT EXISTS (SELECT 1 FROM "
                              "AdjustorSamples WHERE AS_AdjustmentHistoriesID = ?)"),
               {static_cast<int>(globals::CALIBRATION_ABANDONED), adjustment,
                static_cast<int>(globals::CALIBRATION_ONE_LEVEL_MEASURING), static_cast<int>(globals::CALIBRATION_LEVEL1_ONLY),
                static_cast<int>(globals::CALIBRATION_LEVEL2_ONLY),
                static_cast<int>(globals::CALIBRATION_TWO_LEVEL_MEASURING),
                static_cast<int>(globals::CALIBRATION_SETUP_LEVEL1), static_cast<int>(globals::CALIBRATION_SETUP_LEVEL2),
                adjustment});
  db.Execute(QStringLiteral("UPDATE Samples SET Sam_Status = ?, Sam_SeqNum = 0 WHERE Sam_ID = ?"),
             {static_cast<int>(globals::STATUS_PENDING), sampleId});
  return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID = ?"), {sampleId}).toInt();
}

int StoppedRun::highestSampleInProcess(platform::db::Connection& db) {
  return db.scalar(QStringLiteral("SELECT COALESCE(MAX(Sam_SeqNum), 0) FROM Samples WHERE Sam_Status BETWEEN ? AND ?"),
                   {static_cast<int>(globals::STATUS_IN_PROCESS), static_cast<int>(globals::kFirstFinishedStatus) - 1})
      .toInt();
}

}  // namespace frontdesk
