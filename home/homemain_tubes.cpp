// The tube model: load chain, incubator and luminometer moved one step per screen data report, the
// result row of each test tube entering the incubator, and the white-tube and temperature marks.
#include "home/homemain.h"

#include "home/frontdeskerror.h"

namespace frontdesk {

namespace {
// kSampleCupColor is also how MoveLoadChain recognises a sample cup leaving the chain; kErrorColor
// is shared by every error state.
constexpr int32_t kSampleCupColor = 14;
constexpr int32_t kErrorColor = 15;
// Positions are 1-based. A sample's tube entering 8 makes it current, and reaching 15 ends it. 7
// is where tubes pass between load chain and incubator position 1, a new incubator tube is
// inspected at 2, and the luminometer takes from 57.
constexpr int kWindowStart = 8;
constexpr int kWindowEnd = 15;
constexpr int kTransferPoint = 7;
constexpr int kNewTubePosition = 2;
constexpr int kLuminometerEntry = 57;
// The luminometer control value that means a tube moves from the incubator into the luminometer.
constexpr int16_t kTransferToLuminometer = 255;

QVariant zeroData() { return QVariant::fromValue<int16_t>(0); }
// Position 1 is element 0; the position is not checked against the collection's size.
std::shared_ptr<DisplayTube>& at(TubeCollection& collection, int position) { return collection[position - 1]; }
}  // namespace

// One step of the load chain: a tube built from the current sample goes in at the front, and the
// last one comes off, so the chain keeps its length.
void HomeMain::MoveLoadChain(int32_t nKind, int16_t nAssayNumber, int16_t nAssayLot, int32_t enStatus) {
  guard("MoveLoadChain", [&] {
    auto tube = std::make_shared<DisplayTube>();
    // An empty position keeps a default tube. A tube in error gets only its status and the error
    // colour, with no sample data.
    if (nKind != EmptyPosition) {
      tube->Status = enStatus;
      if (nKind == TubeInError) {
        tube->TestColor = kErrorColor;
      } else {
        tube->SampleType = m_udtCurrentSample.enSampleType;
        tube->SampleID = m_udtCurrentSample.lSampleID;
        tube->Accession = m_udtCurrentSample.sAccessionNum;
        tube->SampleCup = m_nCurrentSampleCup;
        if (tube->SampleType == globals::SAMPLE_CONTROL)
          tube->ControlName = m_objReckoner->RetrieveControlNameAndID(tube->SampleID).sControlName;
        if (nKind == SampleCupTube) {
          tube->TestColor = kSampleCupColor;
          tube->IsCup = true;
        } else if (nKind == DilutionCupTube) {
          tube->TestColor = m_lTest249Color;
          tube->IsCup = true;
        } else if (findTest(nAssayNumber)) {
          tube->TestName = m_testInfo->TestName();
          tube->TestColor = m_testInfo->TestColor();
          tube->Cycles = m_testInfo->Cycles();
          tube->CyclesToGo = tube->Cycles;
          tube->TestUnitLot = nAssayLot;
          tube->TestID = nAssayNumber;
        } else {
          tube->TestColor = kErrorColor;
          ErrorChannel(FrontdeskError::TestMissing, QStringLiteral("MoveLoadChain"), QString());
        }
      }
    }
    // A tube that came round the incubator leaves it onto the load chain's transfer point.
    if (at(m_incubator, 1)->Status != 0) {
      if (at(m_loadChain, kTransferPoint)->Status != 0)
        ErrorChannel(FrontdeskError::IncubatorPositionTaken, QStringLiteral("MoveLoadChain"), QString());
      at(m_loadChain, kTransferPoint) = at(m_incubator, 1);
      at(m_incubator, 1) = std::make_shared<DisplayTube>();
    }
    // Inserting at the front moves every tube on by one: what stood at 7 now stands at 8, and the
    // last tube is the one taken off below.
    m_loadChain.insert(m_loadChain.begin(), tube);
    // Example: a tube of sample 41 reaching 8 while 40 is current makes 40 previous and 41
    // current, and tells the reckoner 41.
    if (const int32_t sampleId = at(m_loadChain, kWindowStart)->SampleID; sampleId != 0) {
      m_lPreviousSampleID = m_lCurrentSampleID;
      m_lCurrentSampleID = sampleId;
      m_objReckoner->CurrentSampleID(m_lCurrentSampleID);
    }
    // Once the current sample's tube stands at 15, no sample is current, for the host or for the
    // reckoner.
    if (at(m_loadChain, kWindowEnd)->SampleID == m_lCurrentSampleID) {
      m_objReckoner->CurrentSampleID(0);
      m_lCurrentSampleID = 0;
    }
    // The leaving tube is held before pop_back. A sample cup that is not yet finished completes
    // its sample when the reckoner finds every part of the sample complete.
    const std::shared_ptr<DisplayTube> leaving = m_loadChain.back();
    if (leaving->TestColor == kSampleCupColor && leaving->Status < globals::STATUS_FINISHED &&
        m_objReckoner->CheckForCompleteSample(leaving->SampleID))
      m_objReckoner->UpdateSampleStatus(leaving->SampleID, globals::STATUS_FINISHED, 0);
    m_loadChain.pop_back();
    UpdateHomeScreen(LoadChainMoved, zeroData());
  });
}

// Moves the last tube to the front. CyclesToGo falls only while above 1, so a counting tube stops
// at 1 and never reaches 0. Example: Cycles 3 gives 3, 2, 1, 1.
void HomeMain::turnIncubator() {
  // Every pass from position 60 to position 1 counts, also the extra turns of mode 2, in which a tube
  // never stands at 60 when a report begins.
  DisplayTube& last = *m_incubator.back();
  if (last.CyclesToGo > 1) --last.CyclesToGo;
  std::shared_ptr<DisplayTube> moving = m_incubator.back();
  m_incubator.pop_back();
  m_incubator.insert(m_incubator.begin(), std::move(moving));
}

// 1-based: 0, a negative position, or one past the reagents built from the carousel is not placed.
bool HomeMain::reagentPlaced(int16_t position) const {
  return position >= 1 && static_cast<size_t>(position) <= m_reagents.size();
}

// Two texts: with the carousel read, the position itself was not read; without it, the text names
// the last status message's number when there is one.
QString HomeMain::unplacedReagent(int16_t cup, int16_t position) const {
  if (m_bCarouselRead) return QStringLiteral("cup %1: carousel position %2 was not read").arg(cup).arg(position);
  const std::optional<int> message = StoppedRun::messageNumber(m_statusRecords.statusMessage());
  return QStringLiteral("cup %1: the analyser has reported no reagent carousel to this host, so the reagent at carousel "
                        "position %2 is not known (status message %3)")
      .arg(cup)
      .arg(position)
      .arg(message ? QString::number(*message) : QStringLiteral("without a number"));
}

// Returns false for a position outside the carousel, for a fetch that finds nothing, or for a kit
// ID of 0. Without a match, ReagentLot keeps its earlier value.
bool HomeMain::activeKitOfTube(DisplayTube& tube, int16_t testId) {
  // The carousel as the analyser reported it last, whichever came first of its report, the lot exchange
  // and the view built from them: the kit is the lab's active one of the test with the tube's assay lot
  // and the position's reagent lot.
  const int position = tube.ReagentPosition - 1;
  if (position < 0 || position >= instrument::kCarouselPositions) return false;
  // The carousel's reagent lot replaces the tube's only when the position holds this test's
  // reagent.
  if (m_vReagentCarousel.nReagentNumber.at(position) == testId) tube.ReagentLot = m_vReagentCarousel.nReagentLot.at(position);
  if (!m_objStrongbox->Fetch(QStringLiteral("Kits_TestsID = ? AND Kits_TestUnitLotNum = ? AND Kits_ReagentLotNum = ? AND "
                                            "Kits_Active = True"),
                             {testId, tube.TestUnitLot, tube.ReagentLot}, strongbox::Kits) ||
      m_lotInfo->KitID() == 0)
    return false;
  // Kit ID and kit lot are read from m_lotInfo after the fetch.
  tube.KitID = m_lotInfo->KitID();
  tube.KitLot = m_lotInfo->KitLot();
  return true;
}

// lot(i) is null when the reagent has no lot list or fewer than i + 1 lots. Example: a tube with
// assay lot 5, lot 0 with assay lot 4 and lot 1 with assay lot 5 and kit 12 gives the tube kit 12.
// When neither lot fits, the database decides.
bool HomeMain::kitFromView(DisplayTube& N, const DisplayReagent& reagent) {
  const auto lot = [&](size_t index) -> const LotInfo* {
    return reagent.LotInfo && reagent.LotInfo->size() > index ? reagent.LotInfo->at(index).get() : nullptr;
  };
  // A lot that names no kit (a position's second kit that is not there) carries no assay lot: a tube
  // whose analyser knew no lot for it (0) must never take it for its own.
  const auto carriesTubeLot = [&](const LotInfo* info) { return info && info->KitID != 0 && info->AssayLot == N.TestUnitLot; };
  // The reagent lot always comes from the first lot, even when the kit comes from the second.
  if (lot(0)) N.ReagentLot = lot(0)->ReagentLot;
  for (size_t index : {size_t{0}, size_t{1}}) {
    if (!carriesTubeLot(lot(index))) continue;
    N.KitID = lot(index)->KitID;
    N.KitLot = lot(index)->KitLot;
    return true;
  }
  return activeKitOfTube(N, reagent.TestID);
}

// Once the analyser has reported its carousel, no tube waits. Before that, a tube waits when its
// position is not placed, holds no test, or yields no kit, so judgeTubeKit's unplaced case is
// reached only after the report.
bool HomeMain::tubeWaitsForCarousel(DisplayTube& N, int16_t position) {
  if (m_bCarouselReported) return false;
  if (!reagentPlaced(position)) return true;
  const DisplayReagent& reagent = *m_reagents.at(static_cast<size_t>(position - 1));
  return reagent.TestID == 0 || !kitFromView(N, reagent);
}

// The checks run in a fixed order: unplaced position, no test, reagent level high or invalid, no
// kit. A lot mismatch keeps the tube's test colour. Every case but the unplaced one returns the
// position's reagent, so the caller can take its test ID.
std::shared_ptr<DisplayReagent> HomeMain::judgeTubeKit(DisplayTube& N, int16_t position) {
  if (!reagentPlaced(position)) {
    // A carousel read cut short did not place the position that served this tube: its reagent and kit
    // are not known, so this tube alone ends in error, said at once with its cup and message.
    N.Status = globals::STATUS_NO_REAGENT;
    N.TestColor = kErrorColor;
    ErrorChannel(FrontdeskError::NoReagent, QStringLiteral("RotateIncubator"), unplacedReagent(N.SampleCup, position));
    return nullptr;
  }
  std::shared_ptr<DisplayReagent> reagent = m_reagents.at(static_cast<size_t>(position - 1));
  if (reagent->TestID == 0) {
    N.Status = globals::STATUS_NO_REAGENT;
    N.TestColor = kErrorColor;
    ErrorChannel(FrontdeskError::NoReagent, QStringLiteral("RotateIncubator"), QString());
  } else if (reagent->ReagentSeverity == globals::REAGENT_LEVEL_HIGH ||
             reagent->ReagentSeverity == globals::REAGENT_LEVEL_INVALID) {
    N.Status = globals::STATUS_REAGENT_FAULT;
    N.TestColor = kErrorColor;
    ErrorChannel(FrontdeskError::ReagentFault, QStringLiteral("RotateIncubator"),
                 QString::number(m_objReckoner->RetrieveSampleCup(N.SampleID)));
  } else if (!kitFromView(N, *reagent)) {
    N.Status = globals::STATUS_LOT_MISMATCH;
    ErrorChannel(FrontdeskError::LotMismatch, QStringLiteral("RotateIncubator"),
                 QStringLiteral("%1: cup %2, assay lot %3, reagent lot %4 at carousel position %5: no active kit of "
                                "the test has these lots, so the result is not calculated; enter or activate the "
                                "kit, then run the sample again")
                     .arg(N.TestName)
                     .arg(N.SampleCup)
                     .arg(N.TestUnitLot)
                     .arg(N.ReagentLot)
                     .arg(position));
  }
  return reagent;
}

bool HomeMain::isNewTestTube(const DisplayTube& tube) const {
  // A tube that already has its result row is never new again: a one-pass tube coming round would
  // otherwise get a second row.
  return tube.ResultID == 0 && tube.Cycles != 0 && tube.CyclesToGo == tube.Cycles;
}

// Each incubator step: a tube at load chain position 7 comes in at 1, and the turn then brings it
// to 2. That is why the tube at kNewTubePosition is the one just taken in.
void HomeMain::RotateIncubator() {
  guard("RotateIncubator", [&] {
    // Here occupancy is judged by sample ID, where MoveLoadChain judges it by status.
    if (at(m_loadChain, kTransferPoint)->SampleID != 0) {
      if (at(m_incubator, 1)->SampleID != 0)
        ErrorChannel(FrontdeskError::IncubatorPositionTaken, QStringLiteral("RotateIncubator"), QString());
      at(m_incubator, 1) = at(m_loadChain, kTransferPoint);
      at(m_loadChain, kTransferPoint) = std::make_shared<DisplayTube>();
    }
    turnIncubator();
    const std::shared_ptr<DisplayTube> tube = at(m_incubator, kNewTubePosition);
    DisplayTube& N = *tube;
    // Any tube other than an adjustor entering while an adjustment runs, with samples still on the
    // load chain, ends that adjustment. The flag is cleared so the interruption is reported once.
    if (N.SampleType != globals::SAMPLE_ADJUSTOR && m_bAdjustmentInProgress && !m_bLoadChainEmpty) {
      m_bAdjustmentInProgress = false;
      ErrorChannel(FrontdeskError::AdjustmentInterrupted, QStringLiteral("RetrieveTubeData"),
                   QString::number(m_objReckoner->RetrieveSampleCup(m_lCurrentSampleID)));
    }
    if (N.IsCup) {
      ErrorChannel(FrontdeskError::CupInIncubator, QStringLiteral("RetrieveTubeData"), QString::number(N.SampleCup));
      return;
    }
    if (!isNewTestTube(N)) return;
    std::shared_ptr<DisplayReagent> reagent;
    N.ReagentPosition = m_nReagentPosition;
    bool waits = false;
    // Without a usable reagent position, no kit is looked up, but the tube still gets its result
    // row, in error.
    if (m_nReagentPosition < 1) {
      N.Status = globals::STATUS_NO_USABLE_ADJUSTMENT;
      N.TestColor = kErrorColor;
    } else if (tubeWaitsForCarousel(N, m_nReagentPosition)) {
      // Its kit is found when the analyser reports its carousel; its result is made now without one.
      waits = true;
    } else {
      reagent = judgeTubeKit(N, m_nReagentPosition);
    }
    // Every new test tube gets its result row here, with whatever status and kit the steps above
    // left on it. Storing ResultID keeps isNewTestTube from creating a second row.
    const globals::typeResultID created =
        m_objReckoner->CreateResult(N.SampleID, N.KitID, N.TestUnitLot, static_cast<globals::enumSampleType>(N.SampleType),
                                    static_cast<globals::enumStatus>(N.Status));
    UpdateHomeScreen(ResultCreated, QVariant::fromValue(created));
    N.ResultID = created.lResultID;
    N.ReplicateNum = created.ReplicateNum;
    // Only a tube that is not waiting and whose status is below finished is set up for adjustment.
    // A null reagent passes test ID 0.
    if (waits) {
      waitForKit(N);
    } else if (N.Status < globals::STATUS_FINISHED)
      AdjustorSetup(N.SampleID, N.KitID, created, N.SampleType, reagent ? reagent->TestID : int16_t{0});
  });
}

void HomeMain::completeSampleOfLeavingTube(const DisplayTube& tube) {
  // A tube without a result row, such as an empty position, completes nothing.
  if (tube.ResultID == 0) return;
  // A result in error gets no measurement that would complete its sample.
  if (m_objReckoner->UpdateTubeInfo(tube.ResultID).enStatus < globals::kFirstStatusWithoutDose) return;
  if (m_objReckoner->CheckForCompleteSample(tube.SampleID))
    m_objReckoner->UpdateSampleStatus(tube.SampleID, globals::STATUS_FINISHED, 0);
}

// Each step pushes one tube in at the front, either the incubator's tube at 57 (control 255) or an
// empty one, and takes the last tube off, so the luminometer keeps its length.
void HomeMain::MoveLuminometer(int16_t nLum_Control) {
  guard("MoveLuminometer", [&] {
    auto empty = std::make_shared<DisplayTube>();
    if (nLum_Control == kTransferToLuminometer) {
      m_luminometer.insert(m_luminometer.begin(), at(m_incubator, kLuminometerEntry));
      at(m_incubator, kLuminometerEntry) = empty;
    } else {
      m_luminometer.insert(m_luminometer.begin(), empty);
    }
    // The completion check runs on the last tube before it is taken off.
    completeSampleOfLeavingTube(*m_luminometer.back());
    m_luminometer.pop_back();
    UpdateHomeScreen(LuminometerMoved, zeroData());
    UpdateHomeScreen(LuminometerMovedAfter, zeroData());
    // In long cycle mode each report also turns the incubator four more times and moves the
    // luminometer two more empty steps. Tubes leaving in those two steps are dropped without the
    // completion check.
    if (m_enMode == globals::LONG_CYCLE_MODE) {
      for (int i = 0; i < 4; ++i) turnIncubator();
      for (int i = 0; i < 2; ++i) {
        m_luminometer.insert(m_luminometer.begin(), std::make_shared<DisplayTube>());
        m_luminometer.pop_back();
      }
    }
  });
}

// ---------------------------------------------------------------------------------------------
// White-tube and temperature marks
// ---------------------------------------------------------------------------------------------

int32_t HomeMain::WhitenTube(bool bInIncubator, int32_t enStatus) {
  // Returns the sample ID of the last tube marked, or 0 when none was marked. A tube with
  // CyclesToGo 0, such as a cup or an empty position, is never marked.
  int32_t marked = 0;
  guard("WhitenTube", [&] {
    auto mark = [&](DisplayTube& tube) {
      if (tube.CyclesToGo == 0) return false;
      tube.TestColor = kErrorColor;
      tube.Status = enStatus;
      return true;
    };
    if (bInIncubator) {
      // In the incubator, the tube at 6 in long cycle mode, else the one at 2, is marked, and only
      // this branch updates the result's status.
      DisplayTube& tube = *at(m_incubator, m_enMode == globals::LONG_CYCLE_MODE ? 6 : kNewTubePosition);
      if (mark(tube)) {
        m_objReckoner->UpdateResultStatus(tube.ResultID, static_cast<globals::enumStatus>(enStatus), 0);
        marked = tube.SampleID;
      }
      return;
    }
    // Outside the incubator, both positions on the transfer are tried, and incubator position 1
    // wins when both are marked.
    for (DisplayTube* tube : {at(m_loadChain, kTransferPoint).get(), at(m_incubator, 1).get()})
      if (mark(*tube)) marked = tube->SampleID;
  });
  return marked;
}

// A status bit of the control byte in long cycle mode raises a mechanical error unless the byte is
// 255. A white indicator overrides it. Example: long cycle, control 64 and indicator 0 gives
// TubeMechanicalError with no tube marked.
void HomeMain::CheckForWhiteError(uint8_t nControlByte, uint8_t nWhiteIndicator) {
  guard("CheckForWhiteError", [&] {
    int32_t reportCase = 0;
    int32_t sampleId = 0;
    if (m_enMode == globals::LONG_CYCLE_MODE && (nControlByte & 64) && nControlByte < 255)
      reportCase = globals::STATUS_MECHANICAL_ERROR;
    if (nWhiteIndicator & 128) {
      if (nWhiteIndicator & 1) {
        sampleId = WhitenTube(true, globals::STATUS_WHITE_TUBE);
        reportCase = globals::STATUS_WHITE_TUBE;
      } else {
        // With bit 128 but not bit 1, the tube is marked as a mechanical error but reported as a
        // reagent fault.
        sampleId = WhitenTube(true, globals::STATUS_MECHANICAL_ERROR);
        reportCase = globals::STATUS_REAGENT_FAULT;
      }
    } else if ((nWhiteIndicator & 64) && nControlByte != 0) {
      sampleId = WhitenTube(false, globals::STATUS_REAGENT_FAULT);
      reportCase = globals::STATUS_REAGENT_FAULT;
    }
    // sampleId stays 0 when no tube was marked.
    const QString cup = QString::number(m_objReckoner->RetrieveSampleCup(sampleId));
    const QString source = QStringLiteral("RetrieveTubeData");
    if (reportCase == globals::STATUS_WHITE_TUBE) {
      ErrorChannel(FrontdeskError::WhiteTube, source, cup);
    } else if (reportCase == globals::STATUS_MECHANICAL_ERROR) {
      ErrorChannel(FrontdeskError::TubeMechanicalError, source, cup);
    } else if (reportCase == globals::STATUS_REAGENT_FAULT) {
      // A reagent fault is not reported while the current position's reagent level is already
      // high.
      if (!reagentPlaced(m_nReagentPosition) ||
          m_reagents.at(static_cast<size_t>(m_nReagentPosition - 1))->ReagentSeverity != globals::REAGENT_LEVEL_HIGH)
        ErrorChannel(FrontdeskError::ReagentFault, source, cup);
    }
    if (reportCase == 0) return;
    // An adjustment in progress is simply stopped; otherwise the reckoner is asked to end one for
    // the marked sample, and the withdrawal is reported only if it did.
    if (m_bAdjustmentInProgress) {
      m_bAdjustmentInProgress = false;
      ErrorChannel(FrontdeskError::AdjustmentWithdrawn, source, cup);
    } else if (m_objReckoner->KillAdjustment(sampleId)) {
      ErrorChannel(FrontdeskError::AdjustmentWithdrawn, source, cup);
    }
  });
}

// Only tubes in progress (status above 0, below finished) are marked. Each out-of-band cycle adds
// nIncrement again, until TempStatus reaches 100 or more.
void HomeMain::LumTemperatureFailure(int32_t nIncrement) {
  guard("LumTemperatureFailure", [&] {
    for (const auto& tube : m_luminometer)
      if (tube->Status > 0 && tube->Status < globals::STATUS_FINISHED && tube->TempStatus < 100)
        tube->TempStatus += nIncrement;
  });
}

// Only the first mark sticks: a tube already marked keeps it, and empty positions (status 0) are
// skipped.
void HomeMain::IncTemperatureFailure(int32_t nMark) {
  guard("IncTemperatureFailure", [&] {
    for (const auto& tube : m_incubator)
      if (tube->TempStatus == 0 && tube->Status != 0) tube->TempStatus = nMark;
  });
}

}  // namespace frontdesk
