// The screen data handler: the load-chain entries by tube code, the worklist sample of each sample
// cup, and the adjustor set-up of every new test tube.
#include "home/homemain.h"

#include "home/frontdeskerror.h"
#include "results/reagentseverityrule.h"

#include <algorithm>
#include <array>
#include <limits>

namespace frontdesk {

namespace {
constexpr int16_t kEndOfList = 240;
constexpr int16_t kFirstNonTestCode = 127;
constexpr int16_t kSampleCup = 254;
constexpr int16_t kDilutionCup = 253;
constexpr int16_t kEmptyAfterDilution = 127;
constexpr int16_t kEmptyPosition = 255;
constexpr int32_t kTextSampleCup = 148;
constexpr int32_t kTextSequenceNumber = 1466;
constexpr int32_t kTextCorrectedTo = 1467;
constexpr int16_t kDefaultReplicates = 4;

// A tube code in error: its tube status, its report and what the report names.
enum class Named { Nothing, TestName, CurrentCup };
struct ErrorCode {
  int16_t code;
  int32_t status;
  int32_t number;
  Named named;
};
constexpr std::array<ErrorCode, 10> kErrorCodes{{
    {243, globals::STATUS_TUBE_UNKNOWN, FrontdeskError::TubeUnknown, Named::Nothing},
    {244, globals::STATUS_TUBE_NOT_RECOGNISED, FrontdeskError::TubeNotRecognised, Named::Nothing},
    {245, globals::STATUS_DILUTION_NOT_ALLOWED, FrontdeskError::TubeDilutionNotAllowed, Named::TestName},
    {246, globals::STATUS_MECHANICAL_ERROR, FrontdeskError::TubeMechanicalError, Named::Nothing},
    {247, globals::STATUS_NO_REAGENT, FrontdeskError::NoReagent, Named::TestName},
    {248, globals::STATUS_NO_DILUTION_CUP, FrontdeskError::TubeNoDilutionCup, Named::CurrentCup},
    {249, globals::STATUS_BAD_LINE_UP, FrontdeskError::TubeBadLineUp, Named::Nothing},
    {250, globals::STATUS_NO_SAMPLE, FrontdeskError::TubeNoSample, Named::TestName},
    {251, globals::STATUS_BAD_BARCODE, FrontdeskError::TubeBadBarcode, Named::CurrentCup},
    {252, globals::STATUS_NO_DILUTION_FOUND, FrontdeskError::TubeNoDilutionFound, Named::TestName},
}};

int16_t checked16(int32_t value) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow, QStringLiteral("RetrieveTubeData"));
  return static_cast<int16_t>(value);
}
}  // namespace

bool HomeMain::RetrieveTubeData(QVariant& vData) {
  // Applied whether or not a carousel has been read: the load chain needs none, and the one step that
  // does (a test tube entering the incubator takes the kit of the position that served it) says so for
  // that tube alone when no carousel is known by then.
  const TubeModelState before = tubeModelState();
  const uint64_t failuresBefore = handlingFailures();
  bool moved = false;
  // Thrown out of the unit so that result calculation undoes it for a failure of this layer.
  struct StepFailed {};
  try {
    m_objReckoner->runAsOneUnit(QStringLiteral("RetrieveTubeData"), [&] {
      const uint64_t ownBefore = m_errors.handlingFailures();
      try {
        const instrument::typeScreenData* data = globals::recordIn<instrument::typeScreenData>(vData);
        if (!data)
          throw platform::Error::runtime(platform::RuntimeError::TypeMismatch, QStringLiteral("RetrieveTubeData"));
        moved = moveTubes(*data);
        noteStatusRecordStored(instrument::ScreenInfo);
        storeTubeModel(m_statusRecords.statusMessage());
      } catch (const platform::Error& e) {
        publishCaught("RetrieveTubeData", e);
      } catch (const std::exception& e) {
        publishForeign("RetrieveTubeData", e);
      }
      if (m_errors.handlingFailures() != ownBefore) throw StepFailed{};
    });
  } catch (const StepFailed&) {
  } catch (...) {
    // A failure that could not be reported: the unit is undone, and so is the model.
    restoreTubeModel(before);
    throw;
  }
  if (handlingFailures() == failuresBefore) {
    m_stoppedRun.positionsStored(m_statusRecords.statusMessage());
    return moved;
  }
  restoreTubeModel(before);
  return false;
}

bool HomeMain::moveTubes(const instrument::typeScreenData& screen) {
  for (int i = 0; i < instrument::kLoadChainPositions && i < screen.udtLoadChain.size(); ++i) {
    const instrument::typeLoadTube& entry = screen.udtLoadChain.at(i);
    const int16_t code = entry.nTubeCode;
    if (code == kEndOfList) {
      m_bLoadChainEmpty = i == 0;
      break;
    }
    if (code >= 0 && code < kFirstNonTestCode) {
      // A held cup's tubes, and a tube of a test its sample measured before its run was interrupted, go
      // by as empty positions: none of them makes a result row.
      if (m_currentCupHeld || tubeMeasuredBefore(entry.nAssayNumber))
        MoveLoadChain(EmptyPosition, 0, 0, globals::STATUS_PENDING);
      else
        MoveLoadChain(TestTube, entry.nAssayNumber, entry.nAssayLot, globals::STATUS_IN_PROCESS);
    } else if (code == kSampleCup) {
      loadSampleCup(entry.nAssayNumber, entry.nAssayLot, screen.nSampleSeqHi);
    } else if (code == kDilutionCup) {
      m_udtCurrentSample.lDilution = entry.nAssayNumber;
      MoveLoadChain(DilutionCupTube, 0, 0, globals::STATUS_IN_PROCESS);
      ErrorChannel(FrontdeskError::DilutionCupLoaded, QStringLiteral("RetrieveTubeData"),
                   QString::number(m_udtCurrentSample.lDilution));
    } else if (code == kEmptyAfterDilution || code == kEmptyPosition) {
      MoveLoadChain(EmptyPosition, 0, 0, globals::STATUS_PENDING);
    } else {
      loadTubeInError(code, entry.nAssayNumber, entry.nAssayLot);
    }
  }
  CheckForWhiteError(static_cast<uint8_t>(screen.nControl_Byte), static_cast<uint8_t>(screen.nWhiteIndicator));
  RotateIncubator();
  MoveLuminometer(screen.nLum_Control);
  return true;
}

TubeModelState HomeMain::tubeModelState() const {
  TubeModelState state;
  const auto hold = [](const TubeCollection& collection, std::vector<TubeModelState::Position>& held) {
    for (const auto& tube : collection) held.push_back({tube, *tube});
  };
  hold(m_loadChain, state.loadChain);
  hold(m_incubator, state.incubator);
  hold(m_luminometer, state.luminometer);
  state.queuedEvents = m_colResultEvents.size();
  state.currentSample = m_udtCurrentSample;
  state.currentSampleCup = m_nCurrentSampleCup;
  state.lastSampleSeq = m_nLastSampleSeq;
  state.lastSampleSeqHi = m_nLastSampleSeqHi;
  state.currentSampleId = m_lCurrentSampleID;
  state.previousSampleId = m_lPreviousSampleID;
  state.adjustmentInProgress = m_bAdjustmentInProgress;
  state.loadChainEmpty = m_bLoadChainEmpty;
  state.currentCupHeld = m_currentCupHeld;
  if (m_bCarouselRead) state.carousel = m_vReagentCarousel;
  state.reagentPosition = m_nReagentPosition;
  state.kitWaits = m_kitWaits;
  return state;
}

void HomeMain::restoreTubeModel(const TubeModelState& state) {
  // The same tube objects in their places, with what they held: the host may keep hold of a tube.
  const auto put = [](TubeCollection& collection, const std::vector<TubeModelState::Position>& held) {
    collection.clear();
    for (const auto& position : held) {
      *position.tube = position.held;
      collection.push_back(position.tube);
    }
  };
  put(m_loadChain, state.loadChain);
  put(m_incubator, state.incubator);
  put(m_luminometer, state.luminometer);
  // Screen events of rows that the unit took back are never published.
  while (m_colResultEvents.size() > state.queuedEvents) m_colResultEvents.pop_back();
  m_udtCurrentSample = state.currentSample;
  m_nCurrentSampleCup = state.currentSampleCup;
  m_nLastSampleSeq = state.lastSampleSeq;
  m_nLastSampleSeqHi = state.lastSampleSeqHi;
  m_lCurrentSampleID = state.currentSampleId;
  m_lPreviousSampleID = state.previousSampleId;
  m_bAdjustmentInProgress = state.adjustmentInProgress;
  m_bLoadChainEmpty = state.loadChainEmpty;
  m_currentCupHeld = state.currentCupHeld;
  m_kitWaits = state.kitWaits;
  guard("RetrieveTubeData", [&] { m_objReckoner->CurrentSampleID(m_lCurrentSampleID); });
}

void HomeMain::loadTubeInError(int16_t nTubeCode, int16_t nAssayNumber, int16_t nAssayLot) {
  ErrorCode error{nTubeCode, globals::STATUS_NO_USABLE_ADJUSTMENT, FrontdeskError::TubeCodeUnknown, Named::Nothing};
  for (const ErrorCode& known : kErrorCodes)
    if (known.code == nTubeCode) error = known;
  MoveLoadChain(TubeInError, nAssayNumber, nAssayLot, error.status);
  QString additional;
  if (error.named == Named::TestName) additional = RetrieveTestName(nAssayNumber);
  if (error.named == Named::CurrentCup) additional = QString::number(m_nCurrentSampleCup);
  ErrorChannel(error.number, QStringLiteral("RetrieveTubeData"), additional);
}

void HomeMain::loadSampleCup(int16_t nAssayNumber, int16_t nAssayLot, int16_t nSampleSeqHi) {
  const int16_t cup = checked16((nAssayNumber % 4) * 256 + nAssayLot);
  m_nCurrentSampleCup = cup;
  int16_t sequence = checked16(64 * nSampleSeqHi + nAssayNumber / 4);
  if (m_nLastSampleSeq == 0) {
    m_nLastSampleSeq = sequence;
    m_nLastSampleSeqHi = nSampleSeqHi;
  } else if (nSampleSeqHi == m_nLastSampleSeqHi && m_nLastSampleSeq > sequence) {
    // The low part wrapped before the analyser raised the high part.
    const int16_t reported = sequence;
    sequence = checked16(sequence + 64);
    m_nLastSampleSeq = sequence;
    if (!m_objTextServer)
      throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("TextServer"));
    ErrorChannel(FrontdeskError::SequenceCorrected, QStringLiteral("RetrieveTubeData"),
                 QStringList{m_objTextServer->GetText(kTextSampleCup), QString::number(cup),
                             m_objTextServer->GetText(kTextSequenceNumber), QString::number(reported),
                             m_objTextServer->GetText(kTextCorrectedTo), QString::number(sequence)}
                     .join(QLatin1Char(' ')));
  } else {
    m_nLastSampleSeq = sequence;
    m_nLastSampleSeqHi = nSampleSeqHi;
  }
  m_udtCurrentSample = m_objReckoner->RetrieveSample(0, cup, globals::STATUS_PENDING);
  // The run that loads the cup; with no sample waiting for it, a measured sample of the run this one
  // follows, interrupted, whose cup is played again.
  const std::optional<CupOfRun> ofRun = cupOfRun(cup, sequence, m_udtCurrentSample.lSampleID == 0);
  if (!ofRun) return;  // not read: the unit is undone and the message comes again
  m_currentCupHeld = ofRun->playedAgain.has_value();
  if (m_udtCurrentSample.lSampleID != 0) {
    m_objReckoner->UpdateSampleStatus(m_udtCurrentSample.lSampleID, globals::STATUS_IN_PROCESS, sequence);
  } else if (m_currentCupHeld) {
    holdCupPlayedAgain(*ofRun, cup, sequence);
    return;
  } else {
    m_udtCurrentSample = m_objReckoner->CreateSample(sequence, cup, globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS);
    m_objReckoner->CreatePatient(m_udtCurrentSample.lSampleID);
  }
  noteCupOfRun(*ofRun, m_udtCurrentSample.lSampleID, cup, sequence);
  m_udtCurrentSample.lDilution = 0;
  MoveLoadChain(SampleCupTube, 0, 0, globals::STATUS_IN_PROCESS);
  ErrorChannel(FrontdeskError::SampleCupLoaded, QStringLiteral("RetrieveTubeData"), QString::number(cup));
}

// ---------------------------------------------------------------------------------------------
// Adjustor set-up
// ---------------------------------------------------------------------------------------------

void HomeMain::AdjustorSetup(int32_t lSampleID, int32_t lKitID, const globals::typeResultID& udtResultID,
                             int32_t enSampleType, int16_t nTestsID) {
  guard("AdjustorSetup", [&] {
    if (enSampleType == globals::SAMPLE_ADJUSTOR)
      setUpAdjustorReplicate(lKitID, udtResultID, nTestsID, lSampleID);
    else
      checkKitOfResult(lKitID, udtResultID, nTestsID);
  });
}

void HomeMain::setUpAdjustorReplicate(int32_t lKitID, const globals::typeResultID& udtResultID, int16_t nTestsID,
                                      int32_t lSampleID) {
  const QString source = QStringLiteral("AdjustorSetup");
  const globals::typeAdjustorLevel V = m_objReckoner->RetrieveAdjustorLevel(lSampleID, lKitID);
  if (V.lAdjustorSampleID == 0) {
    m_bAdjustmentInProgress = false;
    FrontdeskError::raise(FrontdeskError::AdjustorSampleMissing);
  }
  const globals::typeAdjustmentStatus H = m_objReckoner->RetrieveAdjustmentStatus(lKitID, true, V.lAdjustmentHistoryID);
  if (V.lAdjustorStatus == globals::ADJUSTOR_CLOSED) return;
  const int32_t replicates = findTest(nTestsID) ? m_testInfo->NumOfReplicates() : kDefaultReplicates;
  const int32_t R = udtResultID.ReplicateNum;
  if (R == 1) {
    if (m_bAdjustmentInProgress) {
      if (m_lCurrentSampleID == m_lPreviousSampleID) {
        m_bAdjustmentInProgress = false;
        m_objReckoner->UpdateAdjustorStatus(V.lAdjustorSampleID, globals::ADJUSTOR_CLOSED, 0, 0);
        ErrorChannel(FrontdeskError::AdjustorLevelRepeated, source, QString::number(lKitID));
        return;
      }
      ErrorChannel(FrontdeskError::AdjustmentInterrupted, source,
                   QString::number(m_objReckoner->RetrieveSampleCup(m_lPreviousSampleID)));
    }
    m_bAdjustmentInProgress = true;
    int32_t J = 0;
    const auto create = [&](int32_t status) { return m_objReckoner->CreateAdjustment(lKitID, status); };
    switch (V.lAdjustorLevel) {
      case globals::ADJUSTOR_LEVEL_SINGLE:
        J = create(globals::CALIBRATION_SETUP_LEVEL1);
        break;
      case globals::ADJUSTOR_LEVEL_LOW:
        if (H.lCalibrationStatus == globals::CALIBRATION_LEVEL2_ONLY) {
          J = H.lAdjustmentHistoryID;
        } else {
          if (H.lCalibrationStatus == globals::CALIBRATION_LEVEL1_ONLY)
            m_objReckoner->UpdateAdjustmentStatus(V.lAdjustmentHistoryID, globals::CALIBRATION_ABANDONED);
          J = create(globals::CALIBRATION_SETUP_LEVEL1);
        }
        break;
      case globals::ADJUSTOR_LEVEL_HIGH:
        if (H.lCalibrationStatus == globals::CALIBRATION_LEVEL1_ONLY) {
          J = H.lAdjustmentHistoryID;
        } else {
          if (H.lCalibrationStatus == globals::CALIBRATION_LEVEL2_ONLY)
            m_objReckoner->UpdateAdjustmentStatus(V.lAdjustmentHistoryID, globals::CALIBRATION_ABANDONED);
          J = create(globals::CALIBRATION_SETUP_LEVEL2);
        }
        break;
      default:
        break;
    }
    m_objReckoner->UpdateAdjustorStatus(V.lAdjustorSampleID, globals::ADJUSTOR_SETUP, 0, J);
    return;
  }
  if (R == replicates) {
    if (H.lCalibrationStatus == globals::CALIBRATION_FAILED) {
      m_bAdjustmentInProgress = false;
      return;
    }
    std::optional<int32_t> status;
    switch (V.lAdjustorLevel) {
      case globals::ADJUSTOR_LEVEL_SINGLE:
        status = globals::CALIBRATION_ONE_LEVEL_MEASURING;
        break;
      case globals::ADJUSTOR_LEVEL_LOW:
        status = H.lCalibrationStatus == globals::CALIBRATION_LEVEL2_ONLY ? globals::CALIBRATION_TWO_LEVEL_MEASURING
                                                                          : globals::CALIBRATION_LEVEL1_ONLY;
        break;
      case globals::ADJUSTOR_LEVEL_HIGH:
        status = H.lCalibrationStatus == globals::CALIBRATION_LEVEL1_ONLY ? globals::CALIBRATION_TWO_LEVEL_MEASURING
                                                                          : globals::CALIBRATION_LEVEL2_ONLY;
        break;
      default:
        break;
    }
    if (status) m_objReckoner->UpdateAdjustmentStatus(V.lAdjustmentHistoryID, *status);
    m_objReckoner->UpdateAdjustorStatus(V.lAdjustorSampleID, globals::ADJUSTOR_MEASURING, 0, 0);
    m_bAdjustmentInProgress = false;
    return;
  }
  if (R > replicates) ErrorChannel(FrontdeskError::TooManyReplicates, source, QString::number(lKitID));
}

void HomeMain::checkKitOfResult(int32_t lKitID, const globals::typeResultID& udtResultID, int16_t nTestsID) {
  const globals::typeReagentSeverity G = m_objReckoner->GetReagentSeverity(lKitID, false);
  // The status the kit's state gives a result measured now, and so the warning the analysis would give.
  const std::optional<int32_t> report = kitWarningOf(reckoner::ReagentSeverityRule::resultStatusFor(G.lSeverity));
  m_kitWarningsAtLoad[udtResultID.lResultID] = report.value_or(0);
  if (report)
    ErrorChannel(*report, QStringLiteral("AdjustorSetup"),
                 RetrieveTestName(nTestsID) + QLatin1Char(' ') + QString::number(m_objReckoner->RetrieveReagentLot(lKitID)));
  if (G.enCalibrationStatus == globals::CALIBRATION_LEVEL1_ONLY ||
      G.enCalibrationStatus == globals::CALIBRATION_LEVEL2_ONLY) {
    if (!m_objReckoner->UpdateResultStatus(udtResultID.lResultID, globals::STATUS_WAITING_FOR_ADJUSTMENT,
                                           G.lAdjustmentHistoryID))
      FrontdeskError::raise(FrontdeskError::ResultNotHeld);
  }
}

}  // namespace frontdesk
