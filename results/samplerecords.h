#pragma once
// Finding, creating and moving the sample and result rows through their statuses, announcing a
// finished result and a finished sample, and the completion of a sample whose results are all done.
// Each operation leaves its member on the row it found or wrote; later steps read that row.
#include "results/maincontext.h"

#include "globals/varenluxglobals.h"

#include <cstdint>
#include <vector>

namespace reckoner {

class SampleRecords {
 public:
  explicit SampleRecords(MainContext& context) : m_context(context) {}

  globals::typeSampleInfo RetrieveSample(int16_t nSequenceNumber, int16_t nSampleCupNumber, int32_t enStatus);
  // The ids of every sample RetrieveSample could answer, oldest first; the members' rows stay as they are.
  std::vector<int32_t> RetrieveSampleIDs(int16_t nSequenceNumber, int16_t nSampleCupNumber, int32_t enStatus);
  int16_t RetrieveSampleCup(int32_t lSampleID);
  globals::typeControlInfo RetrieveControlNameAndID(int32_t lSampleID);
  int32_t RetrieveKit(int32_t lTestID, int16_t nTestUnitLot, int16_t nReagentLot);
  int16_t RetrieveReagentLot(int32_t lKitID);
  globals::typeSampleInfo CreateSample(int16_t nSequenceNumber, int16_t nSampleCupNumber, int32_t enType,
                                       int32_t enStatus);
  int32_t CreatePatient(int32_t lSampleID);
  globals::typeResultID CreateResult(int32_t lSampleID, int32_t lKitID, int16_t nTestUnitLot, int32_t enType,
                                     int32_t enStatus);
  bool UpdateSampleStatus(int32_t lSampleID, int32_t enStatus, int16_t nSampleSeqNum);
  bool UpdateResultStatus(int32_t lResultID, int32_t enStatus, int32_t lAdjustmentHistoryID);
  bool UpdateResultTempStatus(int32_t lResultID, int32_t enStatus);
  globals::typeTubeInfo UpdateTubeInfo(int32_t lResultID);

  // ResultComplete for a result that reached a final or error status; the test is the current kit's.
  void SendResults(int32_t lResultID, const globals::typeDoseResult& udtResult);
  // SampleComplete for a sample just set to finished.
  void SendSample(int32_t lSampleID);

  // False for the sample still being loaded; otherwise whether none of its results is unfinished.
  // The look-up replaces the result member's rows.
  bool CheckForCompleteSample(int32_t lSampleID);
  // The completion step: a sample without unfinished results is set to 20 and announced once.
  void CompleteSample(int32_t lSampleID);

 private:
  // Makes the result current unless the record already shows it; raises 0x80047798 when missing.
  void positionResult(int32_t resultId);
  // The sample row by its key, answered from the row shown where nothing can have changed it.
  bool fetchSample(int32_t sampleId);

  MainContext& m_context;
};

}  // namespace reckoner
