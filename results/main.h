#pragma once
// Result calculation: turns each raw instrument result into a corrected count, a dose and a status;
// creates and moves samples, results and kit adjustments through their statuses; computes kit
// adjustments from adjustor replicates; pairs ratio tests. The home screen layer creates one Main for a
// run, hands it its error channel and keeps the current sample up to date.
//
// After construction no operation raises: each failure is published as error event 9 on the error
// channel ("Main|", the procedure, "|", the inner trail) and the operation returns 0, False, an empty
// text or a record of zeros. Only a refused or impossible report reaches the caller (0x80047BE0, 91).
// Events go synchronously to the listener, which may call back UpdateCorrectedCPSResult inside
// CheckTemperatureHistory and ProcessRatioTests inside SampleComplete.
#include "results/adjustmentrecords.h"
#include "results/dosecalculation.h"
#include "results/kitadjustment.h"
#include "results/maincontext.h"
#include "results/mainevents.h"
#include "results/ratiotests.h"
#include "results/resultintake.h"
#include "results/samplerecords.h"
#include "results/storedstatusrecords.h"
#include "results/storedtubemodel.h"

#include "globals/varenluxglobals.h"
#include "platform/core/eventchannel.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::db {
class Connection;
}

namespace reckoner {

class Main {
 public:
  // Opens the data object, its members and records, the toolkit and the QC rule evaluation; fails as a
  // whole with the error's own number (0x80047799 without a configuration row). Nothing is published.
  Main();
  ~Main();
  Main(const Main&) = delete;
  Main& operator=(const Main&) = delete;

  // The holder of the events (the home screen layer); nullptr drops them.
  void setEventListener(IMainEvents* listener);
  // Whether the holder follows a tube of a sample in the luminometer (its tube model). A measurement
  // that matches more than one sample in process is stored on the one sample whose tube is followed;
  // otherwise (no follower set, none or several followed) it is refused and published with its raw
  // counts, and nothing is stored.
  void setTubeFollower(std::function<bool(int32_t lSampleID)> followsTubeOf);
  // The holder of the tubes whose kit waits for the analyser's carousel report (HeldReading); nullptr:
  // none (a reading without its kit is refused and published).
  void setKitWaitHolder(KitWaitHolder* holder);

  // Properties.
  std::shared_ptr<platform::IEventChannel> m_objErrorChannel() const;
  // Setting the channel here does not reach the QC rule evaluation; EventChannelForErrorMonitor does.
  void m_objErrorChannel(std::shared_ptr<platform::IEventChannel> channel);
  void CurrentSampleID(int32_t lSampleID);
  int32_t CorrectedCPS() const;
  int32_t CurrentDecisionCount();
  void EventChannelForErrorMonitor(std::shared_ptr<platform::IEventChannel> channel);
  int32_t CurrentDarkCount();
  // How many failures its procedures have seen that leave a unit of writes not whole (the database
  // engine's own, a full disk among them, and exceptions that are not ours): a caller that sees the
  // count move knows that something was not stored.
  uint64_t handlingFailures() const;
  // Whether a result's row is written once, when the steps of its transaction are done (the default),
  // or at every step that changes it; what is stored is the same either way.
  void gatherResultSaves(bool gather);
  // Runs `body`, calls of this object among them, as one unit of writes: kept whole or not at all (a
  // failure that any of them met, or an exception out of `body`, undoes every write of it, and the
  // exception goes on to the caller). Its events go out once the unit is kept.
  void runAsOneUnit(const QString& procedure, const std::function<void()>& body);
  // Publishes `event` once the unit in hand is kept (at once outside a unit); a unit not kept drops it, so
  // that no event tells of a write that was undone.
  void whenUnitKept(std::function<void()> event);
  // The records of a status message stored already (StoredStatusRecords): whether record `record` of
  // `message` is, and noting it stored inside the unit of its writes. A failure to read or note is
  // published and counted among the handling failures (a read failure answers False).
  bool statusRecordStored(const QString& message, int32_t record);
  void noteStatusRecordStored(const QString& message, int32_t record);
  // Where the tubes stood after the latest status message whose tube load is stored (StoredTubeModel):
  // read back by a host started anew, written inside the unit of the tube load's writes. A failure is
  // published and counted among the handling failures (a read failure answers nothing).
  std::optional<StoredTubeModel::Row> storedTubeModel();
  void storeTubeModel(const QString& message, const QString& model);
  // A run command going with no positions stored, and whether the last one stored none since
  // (StoredTubeModel::noteRunBegun, runBegunWithoutMessage); a failure is published and counted as above
  // (a read failure answers False).
  void noteRunBegun();
  bool runBegunWithoutMessage();
  // Runs `step` on result calculation's own connection, inside the unit in hand when there is one: for a
  // record the holder keeps with the rows of that unit (the analyser run that loaded a cup). A failure is
  // published and counted as above; answers whether the step ran whole.
  bool onOwnConnection(const QString& procedure, const std::function<void(platform::db::Connection&)>& step);

  // Sample and result records.
  globals::typeSampleInfo RetrieveSample(int16_t nSequenceNumber, int16_t nSampleCupNumber, globals::enumStatus enStatus);
  int16_t RetrieveSampleCup(int32_t lSampleID);
  globals::typeControlInfo RetrieveControlNameAndID(int32_t lSampleID);
  int32_t RetrieveKit(int32_t lTestID, int16_t nTestUnitLot, int16_t nReagentLot);
  int16_t RetrieveReagentLot(int32_t lKitID);
  // Adjustment records.
  globals::typeAdjustorLevel RetrieveAdjustorLevel(int32_t lSampleID, int32_t lKitID);
  bool KillAdjustment(int32_t lSampleID);
  globals::typeAdjustmentStatus RetrieveAdjustmentStatus(int32_t lKitID, bool bInProgress, int32_t lAdjustmentHistoriesID);
  globals::typeSampleInfo CreateSample(int16_t nSequenceNumber, int16_t nSampleCupNumber, globals::enumSampleType enType,
                                       globals::enumStatus enStatus);
  int32_t CreatePatient(int32_t lSampleID);
  globals::typeResultID CreateResult(int32_t lSampleID, int32_t lKitID, int16_t nTestUnitLot,
                                     globals::enumSampleType enType, globals::enumStatus enStatus);
  int32_t CreateAdjustment(int32_t lKitID, int32_t enStatus);
  bool UpdateSampleStatus(int32_t lSampleID, globals::enumStatus enStatus, int16_t nSampleSeqNum);
  bool UpdateAdjustmentStatus(int32_t lAdjustmentHistoriesID, int32_t enStatus);
  bool UpdateAdjustorStatus(int32_t lAdjustorSamplesID, int32_t enStatus, int32_t lSampleID,
                            int32_t lAdjustmentHistoriesID);
  bool UpdateResultStatus(int32_t lResultID, globals::enumStatus enStatus, int32_t lAdjustmentHistoryID);
  bool UpdateResultTempStatus(int32_t lResultID, globals::enumTempStatus enStatus);
  globals::typeTubeInfo UpdateTubeInfo(int32_t lResultID);

  // The instrument result road.
  void UpdateCorrectedCPSResult(int32_t lResultID, int32_t lDiluentFactorID, globals::enumTempStatus enTempStatus);
  void InstrumentDataRetrieval(QVariant& vTestResults);
  // A result that waited for its kit: the kit found, and a reading held for it calculated (ResultIntake).
  bool AssignKit(int32_t lResultID, int32_t lKitID, int16_t nReagentLot);
  void CalculateHeldReading(int32_t lResultID, const HeldReading& reading);
  bool CheckForCompleteSample(int32_t lSampleID);
  globals::typeReagentSeverity GetReagentSeverity(int32_t lKitID, bool bComplete);

  // Publishes number, "Main|" + source and the additional text as error event 9; a refusal raises
  // 0x80047BE0 to the caller.
  void ErrorChannel(int32_t lNumber, const QString& sSource, const QString& sAdditionalString);
  // Pairs the finished results of a patient sample by the ratio definitions.
  void ProcessRatioTests(int32_t lSampleID);

 private:
  std::unique_ptr<MainContext> m_context;
  SampleRecords m_samples;
  AdjustmentRecords m_adjustments;
  DoseCalculation m_doses;
  KitAdjustment m_kitAdjustment;
  ResultIntake m_intake;
  RatioTests m_ratioTests;
  StoredStatusRecords m_statusRecords;
  StoredTubeModel m_tubeModel;
};

}  // namespace reckoner
