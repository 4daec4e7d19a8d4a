/*
 * Manages the kits of the reagent database: walking the active kits, finding one by test name and
 * lot, reporting a kit's curve, adjustors and adjustment state, and writing kits decoded from bar
 * code labels. One strongbox data object holds five data members, and the four records KitTest,
 * KitInfo, KitAdjustor and AdjHistory are bound to it, so moving a member changes what the
 * matching record reads. Label decoding fills m_decoded, which AddNewKit, OverWriteKit, GetKitLot
 * and DoseToCPS then read. The writes run inside a transaction; on a platform error it is rolled
 * back, the lists are resynchronised and the error is rethrown.
 */
#include "kits/kitcollaborator.h"

#include "database/adjustmentvalidity.h"
#include "database/factory.h"
#include "database/istrongbox.h"
#include "database/kitexpiry.h"
#include "database/lastkitadjustment.h"
#include "kits/goldcountcurve.h"
#include "kits/kitadjustor.h"
#include "kits/kitinfo.h"
#include "kits/kittest.h"
#include "platform/compute/kitcurve.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/sqlquote.h"

namespace reagentry {

using strongbox::enumDataMembers;

namespace {

// The five data members this object opens. Each record reads whichever row its member stands on.
constexpr enumDataMembers kTests = strongbox::TESTS;
constexpr enumDataMembers kKits = strongbox::Kits;
constexpr enumDataMembers kAdjustors = strongbox::ADJUSTORS_DATA;
constexpr enumDataMembers kAdjustments = strongbox::ADJUSTMENT_HISTORIES;
constexpr enumDataMembers kResults = strongbox::Results;

// Calibration status values as AdjHistory stores them. A status of 10 leads GetKitInfo to the
// validity check.
constexpr int32_t kStatusNew = 0;
constexpr int32_t kStatusSuccessful = 10;

QString number(int32_t value) { return QString::number(value); }

}  // namespace

KitCollaborator::KitCollaborator() {
  // Each data member is created before the record bound to it is initialised, so Init finds a
  // member to bind to. The kit list holds only active kits, ordered by test and then lot.
  m_trail.plain("init", [&] {
    m_objKitTest = std::make_unique<KitTest>();
    m_objKitInfo = std::make_unique<KitInfo>();
    m_objAdjHistory = std::make_shared<AdjHistory>();
    m_objKitAdjustor = std::make_unique<KitAdjustor>();
    m_objStrongbox = strongbox::Factory().CreateIStrongbox();
    m_objStrongbox->CreateDataMember(kTests, QStringLiteral("ORDER BY Tests_ID"));
    m_objKitTest->Init(m_objStrongbox);
    m_objStrongbox->CreateDataMember(kKits, QStringLiteral("Kits_Active = TRUE ORDER BY Kits_TestsID, Kits_LotNum"));
    m_objKitInfo->Init(m_objStrongbox);
    // Adjustors and adjustment histories open with the condition id = 0. Their rows for a kit come
    // from a later Fetch.
    m_objStrongbox->CreateDataMember(kAdjustors, QStringLiteral("Adj_ID = 0 ORDER BY Adj_KitsID, Adj_Level"));
    m_objKitAdjustor->Init(m_objStrongbox);
    m_objStrongbox->CreateDataMember(kAdjustments,
                                     QStringLiteral("AdjHist_ID = 0 ORDER BY AdjHist_ID DESC"));
    m_objAdjHistory->Init(m_objStrongbox);
    // Opened on no row: a kit's deletion fetches its own results.
    m_objStrongbox->CreateDataMember(kResults, QStringLiteral("Res_ID = 0"));
  });
}

// Releases each record's bindings before the records themselves go.
KitCollaborator::~KitCollaborator() {
  m_objKitTest->DestroyBindingCollection();
  m_objKitInfo->DestroyBindingCollection();
  if (m_objAdjHistory) m_objAdjHistory->DestroyBindingCollection();
  m_objKitAdjustor->DestroyBindingCollection();
}

AdjHistory& KitCollaborator::adjHistory() {
  // Raises ObjectVariableNotSet instead of dereferencing a missing record.
  if (!m_objAdjHistory) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  return *m_objAdjHistory;
}

// A formula with a kit curve has two adjustors, each at the gold count the curve gives for its dose.
bool KitCollaborator::isTwoLevelFormula(int16_t formula) { return platform::compute::KitCurve::hasCurve(formula); }

// EOF and BOF together mean the kit list has no rows.
bool KitCollaborator::listEmpty() { return m_objStrongbox->IsEOF(kKits) && m_objStrongbox->IsBOF(kKits); }

bool KitCollaborator::putTestInStep() {
  // Moves the tests member onto the current kit's test and answers whether that test was found.
  return m_objStrongbox->Find(QStringLiteral("Tests_ID = ") + number(m_objKitInfo->TestID()), kTests);
}

bool KitCollaborator::stepToActiveKit(bool forward) {
  // Walks from the current kit in the given direction, wrapping from one end to the other, until
  // it finds an active kit; returning to the starting kit id answers false. For example, with kits
  // 4 (active), 7 (inactive) and 9 (active) and the list on 7, stepping forward reaches 9 and
  // answers true.
  if (m_objKitInfo->Active()) return true;
  const int32_t start = m_objKitInfo->KitID();
  for (;;) {
    if (forward) {
      if (!m_objStrongbox->MoveNext(kKits)) m_objStrongbox->MoveFirst(kKits);
    } else {
      if (!m_objStrongbox->MovePrevious(kKits)) m_objStrongbox->MoveLast(kKits);
    }
    if (m_objKitInfo->KitID() == start) return false;
    if (m_objKitInfo->Active()) return true;
  }
}

// ---- walking the kit list -------------------------------------------------------------------------

bool KitCollaborator::FirstKit() {
  return m_trail.plain("FirstKit", [&] {
    // An empty list, or one with no active kit, answers false without moving the test.
    if (listEmpty()) return false;
    m_objStrongbox->MoveFirst(kKits);
    if (!stepToActiveKit(true)) return false;
    putTestInStep();
    return true;
  });
}

bool KitCollaborator::stepKit(bool forward) {
  // Refuses to move past either end: forward on EOF or back on BOF answers false before any move.
  if (listEmpty() || (forward ? m_objStrongbox->IsEOF(kKits) : m_objStrongbox->IsBOF(kKits))) return false;
  if (!(forward ? m_objStrongbox->MoveNext(kKits) : m_objStrongbox->MovePrevious(kKits))) return false;
  if (!stepToActiveKit(forward)) return false;
  // The tests member moves only when the kit belongs to a different test from the one shown.
  if (m_objKitInfo->TestID() != m_objKitTest->TestID()) putTestInStep();
  return true;
}

bool KitCollaborator::NextKit() {
  return m_trail.plain("NextKit", [&] { return stepKit(true); });
}

bool KitCollaborator::PrevKit() {
  return m_trail.plain("PreKit", [&] { return stepKit(false); });
}

bool KitCollaborator::KitEOF() {
  return m_trail.plain("KitEOF", [&] { return m_objStrongbox->IsEOF(kKits); });
}

bool KitCollaborator::KitBOF() {
  return m_trail.plain("KitBOF", [&] { return m_objStrongbox->IsBOF(kKits); });
}

bool KitCollaborator::findKitFromTest(const QString& sTestName, int16_t nKitLot) {
  m_objStrongbox->MoveFirst(kTests);
  // The name is data: quoted, so a quote in it can neither break nor widen the search.
  if (!m_objStrongbox->Find(QStringLiteral("Tests_Name = ") + platform::db::SqlQuote::text(sTestName), kTests)) {
    // A test name that is not found leaves the tests member on its first row.
    m_objStrongbox->MoveFirst(kTests);
    return false;
  }
  const int32_t testId = m_objKitTest->TestID();
  m_objStrongbox->MoveFirst(kKits);
  if (!m_objStrongbox->Find(QStringLiteral("Kits_TestsID = ") + number(testId), kKits)) return false;
  if (m_objKitInfo->TestID() != testId || !m_objKitInfo->Active()) return false;
  // Lot 0 accepts the first kit found for the test, as long as it is active.
  if (nKitLot == 0) return true;
  // Scans forward from that kit. Since kits are ordered by test and then lot, a test's kits follow
  // one another.
  while (!m_objStrongbox->IsEOF(kKits)) {
    if (m_objKitInfo->TestID() == testId && m_objKitInfo->KitLot() == nKitLot && m_objKitInfo->Active()) return true;
    m_objStrongbox->MoveNext(kKits);
  }
  // The list stops on its last kit; its test comes along, so that the details never pair one
  // test's name and curve formula with another test's kit.
  m_objStrongbox->MovePrevious(kKits);
  putTestInStep();
  return false;
}

bool KitCollaborator::FindKit(const QString& sTestName, int16_t nKitLot) {
  return m_trail.plain("FindKit", [&] {
    // A test name takes precedence. Without one, a nonzero lot is searched on its own, and lot 0
    // finds nothing.
    if (!sTestName.isEmpty()) return findKitFromTest(sTestName, nKitLot);
    if (nKitLot == 0) return false;
    // Finds the first kit with this lot, stepping forward to the next active kit when it is
    // inactive; the test then follows that kit.
    if (!m_objStrongbox->Find(QStringLiteral("Kits_LotNum = ") + number(nKitLot), kKits)) return false;
    if (!stepToActiveKit(true)) return false;
    m_objStrongbox->MoveFirst(kTests);
    return putTestInStep();
  });
}

// ---- details ---------------------------------------------------------------------------------------

typeKitInfo KitCollaborator::GetKitInfo() {
  return m_trail.plain("GetKitInfo", [&] {
    // Every value is read from the rows the tests and kits members stand on now. A kit must
    // therefore have been reached first by FirstKit, NextKit, PrevKit or FindKit.
    typeKitInfo info;
    info.sTestName = m_objKitTest->TestName();
    info.dInterceptLimit = m_objKitTest->MaxIntercept();
    info.dMaxSlope = m_objKitTest->MaxSlope();
    info.dMinSlope = m_objKitTest->MinSlope();
    info.nFormula = m_objKitTest->Formula();
    info.nKitLot = m_objKitInfo->KitLot();
    info.nReagentLot = m_objKitInfo->ReagentLot();
    info.nTestLot = m_objKitInfo->TestLot();
    info.dtKitExpiration = m_objKitInfo->KitExpiration();
    // The answer a result measured now gets: usable through the whole of its printed day.
    info.bKitExpired = strongbox::KitExpiry::expiredAt(m_objKitInfo->KitExpirationAsStored(), platform::Clock::now());
    info.dCP1 = m_objKitInfo->CP1();
    info.dCP2 = m_objKitInfo->CP2();
    info.dCP3 = m_objKitInfo->CP3();
    info.dCP4 = m_objKitInfo->CP4();

    const QString kitId = number(m_objKitInfo->KitID());
    // Adjustors come ordered by level. For a two-level formula the first row is the low adjustor
    // and the next is the high one; a missing row raises kMissingAdjustor or kMissingHighAdjustor.
    if (!m_objStrongbox->Fetch(QStringLiteral("Adj_KitsID = ") + kitId + QStringLiteral(" ORDER BY Adj_Level"),
                               kAdjustors))
      throw platform::Error(kMissingAdjustor, QString(), QString());
    info.nAdjustorLot = m_objKitAdjustor->AdjLot();
    if (isTwoLevelFormula(info.nFormula)) {
      info.lLoAdjCPS = m_objKitAdjustor->GoldCount();
      if (!m_objStrongbox->MoveNext(kAdjustors)) throw platform::Error(kMissingHighAdjustor, QString(), QString());
      info.lHiAdjCPS = m_objKitAdjustor->GoldCount();
    } else {
      // A single-level kit reports its stored default count rate, rounded by
      // VariantConvert::roundToLong.
      info.lLoAdjCPS = platform::VariantConvert::roundToLong(m_objKitAdjustor->AdjCPS());
    }

    using strongbox::AdjustmentValidity;
    using strongbox::LastKitAdjustment;
    // Fetches the adjustment that LastKitAdjustment's condition picks for the kit among accepted
    // or new ones. If there is none, kMissingAdjustment is raised.
    if (!m_objStrongbox->Fetch(LastKitAdjustment::condition(LastKitAdjustment::Among::AcceptedOrNew),
                               {m_objKitInfo->KitID()}, kAdjustments))
      throw platform::Error(kMissingAdjustment, QString(), QString());
    const AdjHistory& adjustment = adjHistory();
    info.dSlope = adjustment.Slope();
    info.dIntercept = adjustment.Intercept();
    // Only a status of 10 is judged against the test's calibration frequency; any other status
    // reports the kit as new.
    if (adjustment.CalibrationStatus() == kStatusSuccessful) {
      // The answer the results of the kit get: adjusted through the whole day on which the frequency runs
      // out, overdue from the next; overdue too while its age is unknown (stamped by a wrong clock).
      platform::db::Connection& connection = *m_objStrongbox->GetDBConnection();
      const auto stored = AdjustmentValidity::read(connection, adjustment.AdjHistID());
      if (!stored) throw platform::Error(kMissingAdjustment, QString(), QString());
      const auto verdict =
          AdjustmentValidity::judgeNow(connection, *stored, m_objKitTest->CalibrationFreq(), AdjustmentValidity::Stamp::now());
      info.lAdjStatus = verdict == AdjustmentValidity::Verdict::Valid ? KCC_ADJUSTED : KCC_OVERDUE;
      info.bAdjustmentAgeUnknown = verdict == AdjustmentValidity::Verdict::AgeUnknown;
    } else {
      info.lAdjStatus = KCC_NEW;
    }
    // The time of day is dropped from the stored calibration date.
    info.dtLastAdjDate = platform::OleDate::datePart(adjustment.CalibrationDate());
    return info;
  });
}

typeKitLot KitCollaborator::GetKitLot() {
  return m_trail.plain("GetKitLot", [&] {
    // Reports the active kit lots stored for the decoded label's test, starting from that test's
    // first kit. With no current kit, an empty result is returned at once.
    typeKitLot lots;
    if (m_objKitInfo->KitID() == 0) return lots;
    const int32_t keptKit = m_objKitInfo->KitID();
    const int32_t keptTest = m_objKitTest->TestID();
    const int16_t testId = m_decoded.m_nTestID;
    const int16_t decodedLot = m_decoded.m_nKitLot;
    m_objStrongbox->MoveFirst(kKits);
    if (!m_objStrongbox->Find(QStringLiteral("Kits_TestsID = ") + number(testId), kKits)) return lots;
    // An inactive first kit is replaced by the next active one if that kit still belongs to the
    // test. Otherwise the kit and test rows that were current are found again, and empty lots are
    // returned.
    if (m_objKitInfo->Active()) {
      lots.nKitLot1 = m_objKitInfo->KitLot();
    } else if (NextKit() && m_objKitInfo->TestID() == testId) {
      lots.nKitLot1 = m_objKitInfo->KitLot();
    } else {
      m_objStrongbox->Find(QStringLiteral("Kits_ID = ") + number(keptKit), kKits);
      m_objStrongbox->Find(QStringLiteral("Tests_ID = ") + number(keptTest), kTests);
      return lots;
    }
    // A decoded lot equal to a stored lot leaves only that lot, in nKitLot1. For stored lots 5 and
    // 7, decoded 7 gives 7 and 0, while decoded 9 gives 5 and 7.
    if (lots.nKitLot1 == decodedLot) {
      lots.nKitLot2 = 0;
    } else {
      if (NextKit() && m_objKitInfo->TestID() == testId) lots.nKitLot2 = m_objKitInfo->KitLot();
      // Without a second kit of the test, only nKitLot1 is set and the test name is not filled.
      if (lots.nKitLot2 == 0) return lots;
    }
    if (lots.nKitLot2 == decodedLot) {
      lots.nKitLot1 = decodedLot;
      lots.nKitLot2 = 0;
    }
    // Moves the tests member to the decoded test so its name can be copied.
    m_objStrongbox->Find(QStringLiteral("Tests_ID = ") + number(testId), kTests);
    lots.sTestName = m_objKitTest->TestName();
    return lots;
  });
}

// ---- labels ----------------------------------------------------------------------------------------

enumKitLotError KitCollaborator::DecodeBar(const QString& sBarCode, int16_t nPosition) {
  // The label calls delegate to m_decoded, whose values GetKitLot, DoseToCPS and the two writes
  // read.
  return m_decoded.DecodeBar(sBarCode, nPosition);
}
QString KitCollaborator::ASCStr2BitStr(const QString& sASCStr) const { return KitLabelDecoder::ASCStr2BitStr(sASCStr); }
double KitCollaborator::KitCalc(int16_t nMantissa, int16_t nExp) const {
  return KitLabelDecoder::KitCalc(nMantissa, nExp);
}
void KitCollaborator::ParseAdj(const QString& sBitStr) { m_decoded.ParseAdj(sBitStr); }
bool KitCollaborator::ParseBar(const QString& sBitStr, int16_t nType) { return m_decoded.ParseBar(sBitStr, nType); }
void KitCollaborator::ParseCP(const QString& sBitStr, int16_t nType) { m_decoded.ParseCP(sBitStr, nType); }

// ---- writing ---------------------------------------------------------------------------------------

int32_t KitCollaborator::DoseToCPS(double dose, int16_t formula) const {
  return m_trail.plain("DoseToCPS", [&] {
    // The curve uses the parameters decoded from the label, not those of the stored kit.
    return GoldCountCurve(m_decoded.m_dCP1, m_decoded.m_dCP2, m_decoded.m_dCP3, m_decoded.m_dCP4)
        .DoseToCPS(dose, formula);
  });
}

void KitCollaborator::addAdjustorRows(int32_t kitId, int16_t formula) {
  KitAdjustor& adjustor = *m_objKitAdjustor;
  // Each new row is filled after AddNew and stored by Update. A two-level formula writes levels 1
  // and 2, each with its dose in AdjCPS and the curve's count rate in GoldCount.
  m_objStrongbox->AddNew(kAdjustors);
  adjustor.setKitID(kitId);
  adjustor.setAdjLot(m_decoded.m_nAdjustorLot);
  if (isTwoLevelFormula(formula)) {
    adjustor.setAdjLevel(1);
    adjustor.setAdjCPS(m_decoded.m_dLoAdjValue);
    adjustor.setGoldCount(DoseToCPS(m_decoded.m_dLoAdjValue, formula));
    // The low row is stored before AddNew starts the high one.
    m_objStrongbox->Update(kAdjustors);
    m_objStrongbox->AddNew(kAdjustors);
    adjustor.setKitID(kitId);
    adjustor.setAdjLot(m_decoded.m_nAdjustorLot);
    adjustor.setAdjLevel(2);
    adjustor.setAdjCPS(m_decoded.m_dHiAdjValue);
    adjustor.setGoldCount(DoseToCPS(m_decoded.m_dHiAdjValue, formula));
  } else {
    adjustor.setAdjLevel(0);
    // Writes a single row at level 0. Formula 3 takes CP1 as its count rate; other formulas take
    // the low adjustor value.
    adjustor.setAdjCPS(formula == 3 ? m_decoded.m_dCP1 : m_decoded.m_dLoAdjValue);
  }
  // Stores whichever row is still pending: the high row or the single row.
  m_objStrongbox->Update(kAdjustors);
}

void KitCollaborator::addAdjustmentRow(int32_t kitId, double adjustorCps, bool writeAdjustorCps) {
  // Each new adjustment starts at slope 1 and intercept 0, dated now. The adjustor count rate is
  // written only when asked for.
  AdjHistory& adjustment = adjHistory();
  m_objStrongbox->AddNew(kAdjustments);
  adjustment.setKitID(kitId);
  adjustment.setSlope(1.0);
  adjustment.setIntercept(0.0);
  if (writeAdjustorCps) adjustment.setAdjCPS(adjustorCps);
  adjustment.setCalibrationDate(platform::Clock::now());
  m_objStrongbox->Update(kAdjustments);
}

void KitCollaborator::writeLabelValues() {
  // Marks the kit active and copies the decoded lots, curve and expiry. The kit lot and test id
  // are left to the caller.
  KitInfo& kit = *m_objKitInfo;
  kit.setActive(true);
  kit.setReagentLot(m_decoded.m_nReagentLot);
  kit.setCP1(m_decoded.m_dCP1);
  kit.setCP2(m_decoded.m_dCP2);
  kit.setCP3(m_decoded.m_dCP3);
  kit.setCP4(m_decoded.m_dCP4);
  kit.setKitExpiration(m_decoded.m_dtKitExpiration);
  kit.setTestLot(m_decoded.m_nTestLot);
}

void KitCollaborator::resyncAfterRollback(int32_t kitId) {
  // The error that ended the write is what the caller needs; a failure here must not replace it.
  try {
    // Requery refills the kit list after the rollback, and the kit, when an id is given, and its
    // test are found again.
    m_objStrongbox->Requery(kKits);
    if (kitId != 0) m_objStrongbox->Find(QStringLiteral("Kits_ID = ") + number(kitId), kKits);
    if (!m_objStrongbox->IsEOF(kKits)) putTestInStep();
  } catch (const platform::Error&) {
  }
}

bool KitCollaborator::AddNewKit() {
  return m_trail.plain("AddNewKit", [&] {
    // Labels of a test the database does not know would be stored with another test's curve and
    // adjustors; they are refused and nothing is written.
    if (!m_objStrongbox->Find(QStringLiteral("Tests_ID = ") + number(m_decoded.m_nTestID), kTests)) return false;
    // The formula comes from the test row just found and decides how many adjustor rows are
    // written.
    const int16_t formula = m_objKitTest->Formula();
    m_objStrongbox->BeginTrans();
    try {
      KitInfo& kit = *m_objKitInfo;
      m_objStrongbox->AddNew(kKits);
      kit.setKitLot(m_decoded.m_nKitLot);
      kit.setTestID(m_decoded.m_nTestID);
      writeLabelValues();
      // The id is read before Update and, if still 0, again after it, so an id the record gains on
      // Update is the one used.
      int32_t kitId = kit.KitID();
      m_objStrongbox->Update(kKits);
      if (kitId == 0) kitId = kit.KitID();
      // Requery and Find put the new kit into the list and make it current, so the adjustor and
      // adjustment rows carry its id.
      m_objStrongbox->Requery(kKits);
      m_objStrongbox->Find(QStringLiteral("Kits_ID = ") + number(kitId), kKits);

      addAdjustorRows(kitId, formula);
      // A single-level row's count rate is also written to the adjustment. For a two-level kit the
      // adjustment's AdjCPS is not set.
      const bool singleLevel = m_objKitAdjustor->AdjLevel() == 0;
      addAdjustmentRow(kitId, m_objKitAdjustor->AdjCPS(), singleLevel);
      m_objStrongbox->CommitTrans();
    } catch (const platform::Error&) {
      m_objStrongbox->RollbackTrans();
      resyncAfterRollback(0);
      throw;
    }
    // The decoded test and lot are cleared only after the commit; a failed write keeps them.
    m_decoded.m_nTestID = 0;
    m_decoded.m_nKitLot = 0;
    return true;
  });
}

double KitCollaborator::overwriteAdjustorRows(int32_t kitId, int16_t formula) {
  KitAdjustor& adjustor = *m_objKitAdjustor;
  if (!m_objStrongbox->Fetch(QStringLiteral("Adj_KitsID = ") + number(kitId) + QStringLiteral(" ORDER BY Adj_Level"),
                             kAdjustors))
    throw platform::Error(kMissingAdjustor, QString(), QString());
  m_objStrongbox->MoveFirst(kAdjustors);
  // The stored first row's level, not the formula, picks the path. Level 0 takes the new default
  // count rate and returns it; level 1 must be followed by level 2, otherwise kMissingAdjustor or
  // kMissingHighAdjustor aborts the write.
  if (adjustor.AdjLevel() == 0) {
    adjustor.setAdjLot(m_decoded.m_nAdjustorLot);
    const double defaultCps = formula == 3 ? m_decoded.m_dCP1 : m_decoded.m_dLoAdjValue;
    adjustor.setAdjCPS(defaultCps);
    m_objStrongbox->Update(kAdjustors);
    return defaultCps;
  }
  if (adjustor.AdjLevel() != 1) throw platform::Error(kMissingAdjustor, QString(), QString());
  adjustor.setAdjLot(m_decoded.m_nAdjustorLot);
  adjustor.setAdjCPS(m_decoded.m_dLoAdjValue);
  adjustor.setGoldCount(DoseToCPS(m_decoded.m_dLoAdjValue, formula));
  m_objStrongbox->Update(kAdjustors);
  if (!m_objStrongbox->MoveNext(kAdjustors) || adjustor.AdjLevel() != 2)
    throw platform::Error(kMissingHighAdjustor, QString(), QString());
  adjustor.setAdjLot(m_decoded.m_nAdjustorLot);
  adjustor.setAdjCPS(m_decoded.m_dHiAdjValue);
  adjustor.setGoldCount(DoseToCPS(m_decoded.m_dHiAdjValue, formula));
  m_objStrongbox->Update(kAdjustors);
  // A two-level kit returns 0.0, which OverWriteKit writes as the adjustment's AdjCPS.
  return 0.0;
}

bool KitCollaborator::OverWriteKit() {
  return m_trail.plain("OverWriteKit", [&] {
    KitInfo& kit = *m_objKitInfo;
    // Only the stored kit that the labels describe may take their values: another kit's curve,
    // lots and adjustors must never be replaced by these.
    if (listEmpty() || m_objStrongbox->IsEOF(kKits) || m_objStrongbox->IsBOF(kKits) || kit.KitID() == 0 ||
        kit.TestID() != m_decoded.m_nTestID || kit.KitLot() != m_decoded.m_nKitLot)
      return false;
    const int32_t kitId = kit.KitID();
    // The test row must match the kit before its formula is read. A test that cannot be found
    // refuses the write.
    if (m_objKitTest->TestID() != kit.TestID() && !putTestInStep()) return false;
    const int16_t formula = m_objKitTest->Formula();
    m_objStrongbox->BeginTrans();
    try {
      // Writes the kit values, the adjustor rows and a new adjustment row, committed together or
      // rolled back together.
      writeLabelValues();
      m_objStrongbox->Update(kKits);
      const double adjustorCps = overwriteAdjustorRows(kitId, formula);
      addAdjustmentRow(kitId, adjustorCps, true);
      m_objStrongbox->CommitTrans();
    } catch (const platform::Error&) {
      m_objStrongbox->RollbackTrans();
      resyncAfterRollback(kitId);
      throw;
    }
    return true;
  });
}

bool KitCollaborator::KitDelete() {
  return m_trail.plain("KitDelete", [&] {
    // Acts on the current kit, whose results are fetched to decide between hiding the kit and
    // deleting it.
    const int32_t kitId = m_objKitInfo->KitID();
    if (m_objStrongbox->Fetch(QStringLiteral("Res_KitsID = ") + number(kitId), kResults)) {
      // Results still name the kit: it only leaves the list.
      m_objKitInfo->setActive(false);
      m_objStrongbox->Update(kKits);
    } else {
      m_objStrongbox->Delete(kKits);
    }
    // Requery refreshes the list, so a deactivated kit drops out under the active-only condition.
    m_objStrongbox->Requery(kKits);
    return true;
  });
}

bool KitCollaborator::DeleteKit(const QString& sTestName, int16_t nKitLot) {
  return m_trail.plain("DeleteKit", [&] {
    // An empty list answers false before any search.
    if (listEmpty()) return false;
    // A kit that is not found is not replaced by whichever kit the search stopped on.
    if (!FindKit(sTestName, nKitLot)) return false;
    return KitDelete();
  });
}

}  // namespace reagentry
