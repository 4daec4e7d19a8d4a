/*
 * Reads, creates and updates Samples, Results, Kits, patient and control rows through the shared
 * MainContext, whose bound record members (sampleInfo, results, kitInfo and others) each hold the
 * row their table was last fetched on or saved to. Every public operation except CompleteSample
 * runs its body through errors.guard under its own name, with a default value of the return type.
 * Creation follows one order: AddNew, then setters, then save, then reading the ids back. Later
 * steps depend on what earlier ones left positioned: SendResults takes the test from kitInfo, and
 * CompleteSample chains CheckForCompleteSample, UpdateSampleStatus and SendSample.
 */
#include "results/samplerecords.h"

#include "results/reckonererror.h"
#include "results/resultstatusrule.h"

#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <sqlite3.h>

namespace reckoner {

using namespace strongbox;
using globals::typeSampleInfo;

namespace {
// A result or sample with a status below this value counts as unfinished.
constexpr int32_t kFinished = globals::STATUS_FINISHED;
// The largest value a uint8_t replicate number can hold.
constexpr uint8_t kMaxReplicates = 255;
}  // namespace

// Only the row the fetch lands on is read. When no sample matches all three keys, a default
// typeSampleInfo comes back.
typeSampleInfo SampleRecords::RetrieveSample(int16_t nSequenceNumber, int16_t nSampleCupNumber, int32_t enStatus) {
  return m_context.errors.guard(QStringLiteral("RetrieveSample"), typeSampleInfo{}, [&] {
    typeSampleInfo info;
    if (!m_context.fetch(Samples, QStringLiteral("Sam_SeqNum = ? AND Sam_CupNum = ? AND Sam_Status = ?"),
                         {nSequenceNumber, nSampleCupNumber, enStatus}))
      return info;
    const SampleInfo& sample = m_context.sampleInfo;
    info.lSampleID = sample.SampleID();
    info.enSampleType = static_cast<globals::enumSampleType>(sample.SampleType());
    info.sAccessionNum = sample.AccessionNum();
    info.enStatus = static_cast<globals::enumStatus>(sample.Status());
    return info;
  });
}

// Reads through its own cached statement, not the bound record, so sampleInfo keeps the row it was
// on.
std::vector<int32_t> SampleRecords::RetrieveSampleIDs(int16_t nSequenceNumber, int16_t nSampleCupNumber,
                                                     int32_t enStatus) {
  return m_context.errors.guard(QStringLiteral("RetrieveSample"), std::vector<int32_t>{}, [&] {
    // Asked at every instrument result: the statement is known by its text once, its keys read as numbers.
    static const platform::db::HashedText kSampleIds(
        QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_SeqNum = ?1 AND Sam_CupNum = ?2 AND Sam_Status = ?3 "
                       "ORDER BY Sam_ID"));
    platform::db::Connection::Lease rows = m_context.data().GetDBConnection()->prepareCached(kSampleIds);
    using Bound = platform::db::Statement::BoundValue;
    rows->bind(1, Bound::ofInteger(nSequenceNumber));
    rows->bind(2, Bound::ofInteger(nSampleCupNumber));
    rows->bind(3, Bound::ofInteger(enStatus));
    // Each step gives one row. Column 0 is read as a 64-bit integer and narrowed to int32_t. When
    // nothing matches, the vector is empty.
    std::vector<int32_t> ids;
    while (rows->step()) ids.push_back(static_cast<int32_t>(sqlite3_column_int64(rows->handle(), 0)));
    return ids;
  });
}

// Returns 0 when no sample has the id, the same value as the fallback.
int16_t SampleRecords::RetrieveSampleCup(int32_t lSampleID) {
  return m_context.errors.guard(QStringLiteral("RetrieveSampleCup"), int16_t{0}, [&]() -> int16_t {
    if (!m_context.fetch(Samples, QStringLiteral("Sam_ID = ?"), {lSampleID})) return 0;
    return m_context.sampleInfo.CupNum();
  });
}

// Looks the control up by the sample it belongs to. When there is none, an empty typeControlInfo
// is returned.
globals::typeControlInfo SampleRecords::RetrieveControlNameAndID(int32_t lSampleID) {
  return m_context.errors.guard(QStringLiteral("RetrieveControlNameAndID"), globals::typeControlInfo{}, [&] {
    globals::typeControlInfo info;
    if (!m_context.fetch(CONTROLS_AND_CLS_DATA, QStringLiteral("CLS_SamplesID = ?"), {lSampleID})) return info;
    info.lControlID = m_context.retrieveControlName.CLS_ID();
    info.sControlName = m_context.retrieveControlName.ControlName();
    info.byControlLevel = m_context.retrieveControlName.Level();
    return info;
  });
}

// Only a kit flagged active matches. Returns 0 when no such kit has this test and both lots.
int32_t SampleRecords::RetrieveKit(int32_t lTestID, int16_t nTestUnitLot, int16_t nReagentLot) {
  return m_context.errors.guard(QStringLiteral("RetrieveKit"), int32_t{0}, [&]() -> int32_t {
    if (!m_context.fetch(Kits,
                         QStringLiteral("Kits_TestsID = ? AND Kits_TestUnitLotNum = ? AND "
                                        "Kits_ReagentLotNum = ? AND Kits_Active = True"),
                         {lTestID, nTestUnitLot, nReagentLot}))
      return 0;
    return m_context.kitInfo.KitID();
  });
}

// Also moves kitInfo to the kit, which SendResults later reads its test from.
int16_t SampleRecords::RetrieveReagentLot(int32_t lKitID) {
  return m_context.errors.guard(QStringLiteral("RetrieveReagentLot"), int16_t{0}, [&]() -> int16_t {
    if (!m_context.fetch(Kits, QStringLiteral("Kits_ID = ?"), {lKitID})) return 0;
    return m_context.kitInfo.ReagentLot();
  });
}

// AccessionNum is not set here, so the new row gets whatever the save writes for it.
typeSampleInfo SampleRecords::CreateSample(int16_t nSequenceNumber, int16_t nSampleCupNumber, int32_t enType,
                                           int32_t enStatus) {
  return m_context.errors.guard(QStringLiteral("CreateSample"), typeSampleInfo{}, [&] {
    SampleInfo& sample = m_context.sampleInfo;
    m_context.data().AddNew(Samples);
    sample.setCupNum(nSampleCupNumber);
    sample.setSeqNum(nSequenceNumber);
    sample.setSampleType(enType);
    sample.setStatus(enStatus);
    m_context.save(Samples);
    typeSampleInfo info;
    // The id is read after the save, from the record the save just wrote.
    info.lSampleID = sample.SampleID();
    info.enSampleType = static_cast<globals::enumSampleType>(sample.SampleType());
    info.enStatus = static_cast<globals::enumStatus>(sample.Status());
    return info;
  });
}

// Links a new patient row to the sample and returns the patient id, read after the save.
int32_t SampleRecords::CreatePatient(int32_t lSampleID) {
  return m_context.errors.guard(QStringLiteral("CreatePatient"), int32_t{0}, [&] {
    m_context.data().AddNew(PATIENT_SAMPLE_DATA);
    m_context.newPatientSample.setSamplesID(lSampleID);
    m_context.save(PATIENT_SAMPLE_DATA);
    return m_context.newPatientSample.PatientID();
  });
}

// The count comes from rows, not from stored replicate numbers. With three unfinished results for
// the sample on this kit, the fetch sets 1, two MoveNext calls raise it to 3, and the new
// replicate is 4. With none, it is 1.
globals::typeResultID SampleRecords::CreateResult(int32_t lSampleID, int32_t lKitID, int16_t nTestUnitLot,
                                                  int32_t enType, int32_t enStatus) {
  return m_context.errors.guard(QStringLiteral("CreateResult"), globals::typeResultID{}, [&] {
    // The replicate number is one more than the unfinished results of the sample on the kit.
    uint8_t unfinished = 0;
    if (m_context.fetch(strongbox::Results,
                        QStringLiteral("Res_SamplesID = ? AND Res_KitsID = ? AND Res_Status < ? "
                                       "ORDER BY Res_ReplicateNum DESC"),
                        {lSampleID, lKitID, kFinished})) {
      // The loop stops at 255, so the count never wraps the uint8_t.
      unfinished = 1;
      while (unfinished < kMaxReplicates && m_context.data().MoveNext(strongbox::Results)) ++unfinished;
    }
    // No replicate number is left once 255 are unfinished; nothing is begun.
    if (unfinished == kMaxReplicates) throw platform::Error::runtime(platform::RuntimeError::Overflow);

    // AddNew puts the shared results record on a fresh row, so the setters below describe the new
    // result.
    Results& result = m_context.results;
    m_context.data().AddNew(strongbox::Results);
    result.setResult_Status(enStatus);
    result.setSampleID(lSampleID);
    result.setSampleType(enType);
    result.setKitID(lKitID);
    result.setAssayLot(nTestUnitLot);
    result.setReplicateNumber(static_cast<uint8_t>(unfinished + 1));
    m_context.save(strongbox::Results);

    globals::typeResultID id;
    id.lResultID = result.ResultID();
    id.enSampleType = static_cast<globals::enumSampleType>(enType);
    id.ReplicateNum = result.ReplicateNumber();
    // Only control results get a QC row, which is keyed by the new result's id.
    if (enType == globals::SAMPLE_CONTROL) {
      // The control's QC row; the rest of it is filled when the result is final.
      m_context.data().AddNew(CONTROL_LEVEL_RESULTS);
      m_context.controlResult.setResultID(id.lResultID);
      m_context.save(CONTROL_LEVEL_RESULTS);
    }
    return id;
  });
}

// Returns false, storing nothing, when the sample is missing or already at or past finished. A
// zero nSampleSeqNum leaves the sequence number alone.
bool SampleRecords::UpdateSampleStatus(int32_t lSampleID, int32_t enStatus, int16_t nSampleSeqNum) {
  return m_context.errors.guard(QStringLiteral("UpdateSampleStatus"), false, [&] {
    SampleInfo& sample = m_context.sampleInfo;
    if (!fetchSample(lSampleID)) return false;
    // A finished sample never changes through here.
    if (sample.Status() >= kFinished) return false;
    // The sequence number is written once; checked before anything is marked, so a refusal stores nothing.
    if (nSampleSeqNum != 0) {
      // Raising here happens before any setter runs, so the record carries no pending change.
      if (sample.SeqNum() != 0) ErrorPublisher::raise(ReckonerError::SequenceNumberAlreadySet);
      sample.setSeqNum(nSampleSeqNum);
    }
    // setStatus marks the column, so the save writes the status and, when given, the sequence
    // number together.
    sample.setStatus(enStatus);
    m_context.save(Samples);
    return true;
  });
}

// Puts sampleInfo on the sample; UpdateSampleStatus, SendResults and SendSample all read from it
// afterwards.
bool SampleRecords::fetchSample(int32_t sampleId) {
  return m_context.fetchByKey(Samples, QStringLiteral("Sam_ID = ?"), sampleId);
}

void SampleRecords::positionResult(int32_t resultId) {
  // Both tests are needed: a record still holding the id while off its row is fetched again.
  const bool shown = m_context.results.ResultID() == resultId && m_context.onRow(strongbox::Results);
  if (shown) return;
  if (!m_context.fetch(strongbox::Results, QStringLiteral("Res_ID = ?"), {resultId}))
    ErrorPublisher::raise(ReckonerError::ResultMissing);
}

bool SampleRecords::UpdateResultStatus(int32_t lResultID, int32_t enStatus, int32_t lAdjustmentHistoryID) {
  return m_context.errors.guard(QStringLiteral("UpdateResultStatus"), false, [&] {
    positionResult(lResultID);
    Results& result = m_context.results;
    // The rule sees the stored status, the requested one and the temperature status, and decides
    // whether anything is written.
    const auto decision = ResultStatusRule::decide(result.Result_Status(), enStatus, result.Temperature_Status());
    if (decision.changes) {
      result.setResult_Status(decision.stored);
      // The adjustment history is written only when the rule asks for it and an id is given; 0
      // leaves the column as it was.
      if (decision.writesAdjustment && lAdjustmentHistoryID != 0) result.setAdjustmentHistoriesID(lAdjustmentHistoryID);
    }
    // Stored also when nothing changed. True only once it is stored: a status that never reached the
    // row must not go on to QC or to the result event.
    m_context.save(strongbox::Results);
    return true;
  });
}

// Unlike the result status, the temperature status goes through no rule: it is always set and
// saved.
bool SampleRecords::UpdateResultTempStatus(int32_t lResultID, int32_t enStatus) {
  return m_context.errors.guard(QStringLiteral("UpdateResultTempStatus"), false, [&] {
    positionResult(lResultID);
    m_context.results.setTemperature_Status(enStatus);
    m_context.save(strongbox::Results);
    return true;
  });
}

// Each step fills info as it reads. A missing result returns the default info. A non-patient
// sample returns status and accession without names. A patient sample without a patient row raises
// after status and accession are already filled.
globals::typeTubeInfo SampleRecords::UpdateTubeInfo(int32_t lResultID) {
  globals::typeTubeInfo info;
  // A raised number leaves the record with what was read before it.
  m_context.errors.guard(QStringLiteral("UpdateTubeInfo"), [&] {
    if (!m_context.fetch(strongbox::Results, QStringLiteral("Res_ID = ?"), {lResultID})) return;
    const int32_t sampleId = m_context.results.SampleID();
    info.enStatus = static_cast<globals::enumStatus>(m_context.results.Result_Status());
    if (!m_context.fetch(Samples, QStringLiteral("Sam_ID = ?"), {sampleId}))
      ErrorPublisher::raise(ReckonerError::SampleOfResultMissing);
    info.sAccessionNum = m_context.sampleInfo.AccessionNum();
    if (m_context.sampleInfo.SampleType() != globals::SAMPLE_PATIENT) return;
    if (!m_context.fetch(PATIENT_SAMPLE_DATA, QStringLiteral("PS_SamplesID = ?"), {sampleId}))
      ErrorPublisher::raise(ReckonerError::PatientOfSampleMissing);
    info.sFirstName = m_context.newPatientSample.FirstName();
    info.sLastName = m_context.newPatientSample.LastName();
  });
  return info;
}

// A missing result raises through positionResult. A missing sample returns silently without
// announcing anything.
void SampleRecords::SendResults(int32_t lResultID, const globals::typeDoseResult& udtResult) {
  m_context.errors.guard(QStringLiteral("SendResults"), [&] {
    positionResult(lResultID);
    const Results& result = m_context.results;
    if (!fetchSample(result.SampleID())) return;
    globals::typeResultID id;
    id.lResultID = result.ResultID();
    id.enSampleType = static_cast<globals::enumSampleType>(result.SampleType());
    id.ReplicateNum = result.ReplicateNumber();
    m_context.raiseResultComplete(id, m_context.sampleInfo.AccessionNum(), m_context.sampleInfo.CupNum(), udtResult,
                                  m_context.kitInfo.TestID(), result.Result_Status());
  });
}

// Announces nothing when the sample cannot be found.
void SampleRecords::SendSample(int32_t lSampleID) {
  m_context.errors.guard(QStringLiteral("SendSample"), [&] {
    if (!fetchSample(lSampleID)) return;
    typeSampleInfo info;
    info.lSampleID = lSampleID;
    info.enSampleType = static_cast<globals::enumSampleType>(m_context.sampleInfo.SampleType());
    info.sAccessionNum = m_context.sampleInfo.AccessionNum();
    info.enStatus = static_cast<globals::enumStatus>(m_context.sampleInfo.Status());
    m_context.raiseSampleComplete(info);
  });
}

// A sample with no results at all also counts as complete, since the fetch then finds nothing
// unfinished.
bool SampleRecords::CheckForCompleteSample(int32_t lSampleID) {
  return m_context.errors.guard(QStringLiteral("CheckForCompleteSample"), false, [&] {
    if (lSampleID == m_context.currentSampleID) return false;
    return !m_context.fetch(strongbox::Results, QStringLiteral("Res_SamplesID = ? AND Res_Status < ?"),
                            {lSampleID, kFinished});
  });
}

// The announcement is sent once: a second call finds the status already finished, so
// UpdateSampleStatus returns false and SendSample is skipped.
void SampleRecords::CompleteSample(int32_t lSampleID) {
  if (!CheckForCompleteSample(lSampleID)) return;
  if (UpdateSampleStatus(lSampleID, kFinished, 0)) SendSample(lSampleID);
}

}  // namespace reckoner
