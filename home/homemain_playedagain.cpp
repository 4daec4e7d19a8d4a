// A tray played again by the analyser's run after an interrupted one: the run that loads each cup is
// kept (AnalyserRunRecord), and a cup whose sample that run had measured is held and said, its readings
// kept in the event log and never stored, printed or sent.
#include "home/homemain.h"

#include "home/frontdeskerror.h"
#include "results/testresultsfields.h"

#include "platform/core/clock.h"

namespace frontdesk {

std::optional<HomeMain::CupOfRun> HomeMain::cupOfRun(int16_t cup, int16_t sequence, bool askPlayedAgain) {
  CupOfRun ofRun;
  const bool read = m_objReckoner->onOwnConnection(QStringLiteral("RetrieveTubeData"), [&](platform::db::Connection& db) {
    ofRun.run = AnalyserRunRecord::runLoading(db, sequence, platform::Clock::utcSeconds());
    if (askPlayedAgain) ofRun.playedAgain = AnalyserRunRecord::playedAgain(db, ofRun.run, cup);
  });
  return read ? std::optional<CupOfRun>(ofRun) : std::nullopt;
}

void HomeMain::noteCupOfRun(const CupOfRun& ofRun, int32_t sampleId, int16_t cup, int16_t sequence) {
  if (sampleId == 0) return;  // not created: said where it failed, and the unit is undone
  m_objReckoner->onOwnConnection(QStringLiteral("RetrieveTubeData"), [&](platform::db::Connection& db) {
    AnalyserRunRecord::cupLoaded(db, ofRun.run, sampleId, cup, sequence, ofRun.playedAgain.has_value());
  });
}

void HomeMain::holdCupPlayedAgain(const CupOfRun& ofRun, int16_t cup, int16_t sequence) {
  const AnalyserRunRecord::PlayedAgain& again = *ofRun.playedAgain;
  noteCupOfRun(ofRun, again.sampleId, cup, sequence);
  m_udtCurrentSample = globals::typeSampleInfo{};
  MoveLoadChain(EmptyPosition, 0, 0, globals::STATUS_PENDING);
  ErrorChannelOnceKept(
      FrontdeskError::CupPlayedAgainHeld, QStringLiteral("RetrieveTubeData"),
      QStringLiteral("cup %1, sample number %2: played again by the analyser's run after the interrupted one, for %3, "
                     "which that run measured before it was interrupted (%4 results measured, %5 closed as "
                     "interrupted): held, not stored as a new sample; its readings are not stored, printed or sent, "
                     "each is kept in the event log with its counts (31248). To measure it again, enter the sample on "
                     "the worklist anew")
          .arg(cup)
          .arg(sequence)
          .arg(again.described())
          .arg(again.measured)
          .arg(again.interrupted));
}

bool HomeMain::tubeMeasuredBefore(int16_t testId) {
  const int32_t sampleId = m_udtCurrentSample.lSampleID;
  if (sampleId == 0) return false;
  bool measured = false;
  m_objReckoner->onOwnConnection(QStringLiteral("RetrieveTubeData"), [&](platform::db::Connection& db) {
    measured = AnalyserRunRecord::measuredBefore(db, sampleId, testId);
  });
  return measured;
}

bool HomeMain::keepReadingOfHeldCup(QVariant& vData) {
  const reckoner::TestResultsFields fields(vData);
  const int16_t cup = fields.readInteger("nSampleNumber");
  const int16_t sequence = fields.readInteger("nSampleSequence");
  const int16_t test = fields.readInteger("nAssayNumber");
  const auto db = m_objStrongbox->GetDBConnection();
  std::optional<AnalyserRunRecord::PlayedAgain> held = AnalyserRunRecord::heldCup(*db, cup, sequence);
  const bool wholeCup = held.has_value();
  if (!held) held = AnalyserRunRecord::readingMeasuredBefore(*db, cup, sequence, test);
  if (!held) return false;
  const QString kept =
      QStringLiteral("cup %1, sample number %2, test %3: a reading of %4, %5: held, not stored, printed or sent | %6")
          .arg(cup)
          .arg(sequence)
          .arg(RetrieveTestName(test), held->described(),
               wholeCup ? QStringLiteral("its cup played again after its run was interrupted")
                        : QStringLiteral("played again, of a test measured before its run was interrupted"),
               m_sRawResult);
  // Said once noted as kept: the message coming again does not say it twice, and one not noted is said
  // when it comes again.
  m_objReckoner->runAsOneUnit(QStringLiteral("InstrumentDataRetrieval"), [&] {
    noteStatusRecordStored(instrument::ResultInfo);
    ErrorChannelOnceKept(FrontdeskError::ReadingOfHeldCupKept, QStringLiteral("InstrumentDataRetrieval"), kept);
  });
  return true;
}

}  // namespace frontdesk
