/*
 * Reads and updates adjustment history rows and joined adjustor sample rows through the main
 * context. Each method runs inside errors.guard with its own name and a fallback value, fetches a
 * row into the context's shared record for that member, then reads or sets fields and saves.
 * KillAdjustment composes the other methods: it reads the sample's adjustor row, looks up the
 * status of the linked adjustment, asks AdjustmentWithdrawalRule for a new status, writes it, and
 * then sets the adjustor back to setup.
 */
#include "results/adjustmentrecords.h"

#include "results/adjustmentwithdrawalrule.h"

#include "database/lastkitadjustment.h"

#include "platform/core/clock.h"

namespace reckoner {

using namespace strongbox;

namespace {
// Level -1 marks that no adjustor row was found, and the same value is the fallback handed to
// errors.guard.
globals::typeAdjustorLevel noAdjustor() {
  globals::typeAdjustorLevel level;
  level.lAdjustorLevel = -1;
  return level;
}
// Calibration status -1 marks that no adjustment row was found, both on a fetch miss and as the
// guard fallback.
globals::typeAdjustmentStatus noAdjustment() {
  globals::typeAdjustmentStatus status;
  status.lCalibrationStatus = -1;
  return status;
}
}  // namespace

globals::typeAdjustorLevel AdjustmentRecords::RetrieveAdjustorLevel(int32_t lSampleID, int32_t lKitID) {
  return m_context.errors.guard(QStringLiteral("RetrieveAdjustorLevel"), noAdjustor(), [&] {
    if (!m_context.fetch(ADJUSTORS_AND_AS, QStringLiteral("AS_SamplesID = ? AND Adj_KitsID = ?"), {lSampleID, lKitID}))
      return noAdjustor();
    const Adjustors& row = m_context.adjustors;
    // The fields follow the struct's order: adjustor sample ID, level, status, then the linked
    // adjustment history ID.
    return globals::typeAdjustorLevel{row.AdjustorSamplesID(), row.Level(), row.Status(), row.AdjustmentHistoriesID()};
  });
}

globals::typeAdjustmentStatus AdjustmentRecords::RetrieveAdjustmentStatus(int32_t lKitID, bool bInProgress,
                                                                          int32_t lAdjustmentHistoriesID) {
  return m_context.errors.guard(QStringLiteral("RetrieveAdjustmentStatus"), noAdjustment(), [&] {
    QString condition;
    QVariantList values;
    // When a history ID is given it decides the lookup, and the kit and bInProgress are then
    // ignored.
    if (lAdjustmentHistoriesID != 0) {
      condition = QStringLiteral("AdjHist_ID = ?");
      values = {lAdjustmentHistoriesID};
    } else {
      using strongbox::LastKitAdjustment;
      // In progress means 1 to 3; an adjustment at 4 is measuring both levels.
      condition = LastKitAdjustment::condition(bInProgress ? LastKitAdjustment::Among::Running
                                                           : LastKitAdjustment::Among::Any);
      values = {lKitID};
    }
    if (!m_context.fetch(ADJUSTMENT_HISTORIES, condition, values)) return noAdjustment();
    return globals::typeAdjustmentStatus{m_context.adjustmentHistory.AdjustmentHistoryID(),
                                         m_context.adjustmentHistory.CalibrationStatus()};
  });
}

int32_t AdjustmentRecords::CreateAdjustment(int32_t lKitID, int32_t enStatus) {
  return m_context.errors.guard(QStringLiteral("CreateAdjustment"), int32_t{0}, [&] {
    AdjustmentHistory& adjustment = m_context.adjustmentHistory;
    // The row is added before any field is set. The ID is never set here; it is read back only
    // after save.
    m_context.data().AddNew(ADJUSTMENT_HISTORIES);
    adjustment.setKitID(lKitID);
    adjustment.setCalibrationDate(platform::Clock::now());
    adjustment.setCalibrationStatus(enStatus);
    m_context.save(ADJUSTMENT_HISTORIES);
    // Returns whatever ID the record holds after save, and 0 is the guard fallback.
    return adjustment.AdjustmentHistoryID();
  });
}

bool AdjustmentRecords::UpdateAdjustmentStatus(int32_t lAdjustmentHistoriesID, int32_t enStatus) {
  return m_context.errors.guard(QStringLiteral("UpdateAdjustmentStatus"), false, [&] {
    if (!m_context.fetch(ADJUSTMENT_HISTORIES, QStringLiteral("AdjHist_ID = ?"), {lAdjustmentHistoriesID}))
      return false;
    m_context.adjustmentHistory.setCalibrationStatus(enStatus);
    m_context.save(ADJUSTMENT_HISTORIES);
    return true;
  });
}

bool AdjustmentRecords::UpdateAdjustorStatus(int32_t lAdjustorSamplesID, int32_t enStatus, int32_t lSampleID,
                                             int32_t lAdjustmentHistoriesID) {
  return m_context.errors.guard(QStringLiteral("UpdateAdjustorStatus"), false, [&] {
    // A sample ID takes precedence. For example, (7, s, 0, 0) looks up AS_ID 7, while (7, s, 12,
    // 0) looks up AS_SamplesID 12 and ignores 7.
    const bool bySample = lSampleID != 0;
    if (!m_context.fetch(ADJUSTORS_AND_AS, bySample ? QStringLiteral("AS_SamplesID = ?") : QStringLiteral("AS_ID = ?"),
                         {bySample ? lSampleID : lAdjustorSamplesID}))
      return false;
    m_context.adjustors.setStatus(enStatus);
    // The link is never cleared: 0 leaves it as it is.
    if (lAdjustmentHistoriesID != 0) m_context.adjustors.setAdjustmentHistoriesID(lAdjustmentHistoriesID);
    m_context.save(ADJUSTORS_AND_AS);
    return true;
  });
}

bool AdjustmentRecords::KillAdjustment(int32_t lSampleID) {
  return m_context.errors.guard(QStringLiteral("KillAdjustment"), false, [&] {
    if (!m_context.fetch(ADJUSTORS_AND_AS, QStringLiteral("AS_SamplesID = ?"), {lSampleID})) return false;
    // These values are copied out first because UpdateAdjustorStatus later refetches into the same
    // shared adjustor record.
    const int32_t adjustorSampleId = m_context.adjustors.AdjustorSamplesID();
    const int32_t level = m_context.adjustors.Level();
    const int32_t adjustmentId = m_context.adjustors.AdjustmentHistoriesID();
    const auto status = RetrieveAdjustmentStatus(0, false, adjustmentId);
    // For example, an adjustment at status 4 that loses its level-1 sample moves to 3. An
    // adjustment at status 2 that loses level 2 gets no new status, so the method returns false
    // and writes nothing.
    const auto moved = AdjustmentWithdrawalRule::newStatus(status.lCalibrationStatus, level);
    if (!moved) return false;
    const bool changed = UpdateAdjustmentStatus(adjustmentId, *moved);
    // The adjustor returns to setup only when the adjustment changed. Passing 0, 0 selects the
    // adjustor by its own AS_ID and keeps its link. The return value of this call is not used.
    if (changed) UpdateAdjustorStatus(adjustorSampleId, globals::ADJUSTOR_SETUP, 0, 0);
    return changed;
  });
}

}  // namespace reckoner
