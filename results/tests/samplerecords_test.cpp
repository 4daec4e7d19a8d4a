// Samples, patients and results created, looked up and moved through their statuses through Main.
#include "results/reckonererror.h"
#include "results/tests/reckonerfixture.h"

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {
// Adds nothing to ReckonerFixture; each test drives `main`, watches the errors it reports through
// `monitor`, and reads or edits rows directly with the fixture's `sample`, `result`, `column`,
// `scalar` and `execute` helpers.
class SampleRecordsTest : public ReckonerFixture {};
}  // namespace

TEST_F(SampleRecordsTest, SamplesAndPatientsAreCreatedWithTheirKeysAndLookedUp) {
  // The second argument ends up in Sam_CupNum, so a cup of 7 is what `RetrieveSample` and
  // `RetrieveSampleCup` find again below.
  const typeSampleInfo created = main->CreateSample(0, 7, SAMPLE_PATIENT, STATUS_PENDING);
  ASSERT_GT(created.lSampleID, 0);
  EXPECT_EQ(created.enSampleType, SAMPLE_PATIENT);
  EXPECT_EQ(created.enStatus, STATUS_PENDING);
  // A new sample has no accession number; one appears only when the row is edited afterwards.
  EXPECT_TRUE(created.sAccessionNum.isEmpty());
  EXPECT_EQ(sample(created.lSampleID, "Sam_CupNum").toInt(), 7);

  const int32_t patientId = main->CreatePatient(created.lSampleID);
  ASSERT_GT(patientId, 0);
  // The patient row points back at its sample through PS_SamplesID, and `CreatePatient` answers
  // that row's PS_ID.
  EXPECT_EQ(column("PatientSamples", "PS_SamplesID", "PS_ID", patientId).toInt(), created.lSampleID);

  // The accession is written from outside, so `RetrieveSample` can only return it by reading the
  // stored row.
  execute("UPDATE Samples SET Sam_AccessionNum = 'ACC-1' WHERE Sam_ID = ?", {created.lSampleID});
  const typeSampleInfo found = main->RetrieveSample(0, 7, STATUS_PENDING);
  EXPECT_EQ(found.lSampleID, created.lSampleID);
  EXPECT_EQ(found.sAccessionNum, "ACC-1");
  // The lookup also matches on status: the same two numbers with `STATUS_IN_PROCESS` find nothing
  // and answer an ID of 0.
  EXPECT_EQ(main->RetrieveSample(0, 7, STATUS_IN_PROCESS).lSampleID, 0);
  EXPECT_EQ(main->RetrieveSampleCup(created.lSampleID), 7);
  // An unknown sample answers cup 0 without reporting an error, as the empty monitor confirms.
  EXPECT_EQ(main->RetrieveSampleCup(999999), 0);
  // On failure, the streamed text prints every error the monitor caught.
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(SampleRecordsTest, KitsAreFoundOnlyWhenActive) {
  // Only the kit whose lot pair is active is found; the same test with another lot pair answers 0.
  EXPECT_EQ(main->RetrieveKit(kTSH, 11, 21), kKitTSH);
  EXPECT_EQ(main->RetrieveKit(kTSH, 10, 20), 0);  // the retired kit
  EXPECT_EQ(main->RetrieveReagentLot(kKitFT4), 22);
  // An unknown kit answers reagent lot 0.
  EXPECT_EQ(main->RetrieveReagentLot(4711), 0);
}

TEST_F(SampleRecordsTest, ReplicateNumbersCountTheUnfinishedResultsOfSampleAndKit) {
  const int32_t sampleId = main->CreateSample(1, 3, SAMPLE_PATIENT, STATUS_IN_PROCESS).lSampleID;
  const typeResultID first = main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS);
  const typeResultID second = main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_PATIENT, STATUS_WAITING_FOR_ADJUSTMENT);
  const typeResultID otherKit = main->CreateResult(sampleId, kKitFT4, 12, SAMPLE_PATIENT, STATUS_IN_PROCESS);
  const typeResultID third = main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS);
  // Replicate numbers count per sample and kit. The two TSH results before the third make it 3,
  // because a result waiting for adjustment counts as unfinished. The FT4 result starts its own
  // count at 1.
  EXPECT_EQ(first.ReplicateNum, 1);
  EXPECT_EQ(second.ReplicateNum, 2);
  EXPECT_EQ(otherKit.ReplicateNum, 1);
  EXPECT_EQ(third.ReplicateNum, 3);
  EXPECT_EQ(third.enSampleType, SAMPLE_PATIENT);
  // A new row stores the requested status as its number (2 here), the given test unit lot, and
  // fixed starting values in the answer and ratio flag columns.
  EXPECT_EQ(result(second.lResultID, "Res_Status").toInt(), 2);
  EXPECT_EQ(result(second.lResultID, "Res_TestUnitLot").toInt(), 11);
  EXPECT_EQ(result(second.lResultID, "Res_CalcAnswer").toDouble(), -999.0);
  EXPECT_EQ(result(second.lResultID, "Res_RatioFlag").toInt(), 255);

  // Status 20 marks every TSH result finished, so none of them counts any more and numbering
  // starts again at 1.
  execute("UPDATE Results SET Res_Status = 20 WHERE Res_KitsID = ?", {kKitTSH});
  EXPECT_EQ(main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS).ReplicateNum, 1);
  // Patient results never add a ControlLevelResults row.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ControlLevelResults").toInt(), 0);
}

TEST_F(SampleRecordsTest, AControlResultGetsItsControlLevelRow) {
  const int32_t sampleId = main->CreateSample(1, 4, SAMPLE_CONTROL, STATUS_IN_PROCESS).lSampleID;
  // A result created as `SAMPLE_CONTROL` also gets exactly one ControlLevelResults row, whose
  // z-score starts at -999.0.
  const typeResultID control = main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_CONTROL, STATUS_IN_PROCESS);
  ASSERT_GT(control.lResultID, 0);
  EXPECT_EQ(control.enSampleType, SAMPLE_CONTROL);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ControlLevelResults WHERE CLR_ResultsID = ?", {control.lResultID}).toInt(), 1);
  EXPECT_EQ(scalar("SELECT CLR_ZScore FROM ControlLevelResults WHERE CLR_ResultsID = ?", {control.lResultID}).toDouble(),
            -999.0);
}

TEST_F(SampleRecordsTest, NoReplicateNumberIsLeftAfter255UnfinishedResults) {
  const int32_t sampleId = main->CreateSample(1, 5, SAMPLE_PATIENT, STATUS_IN_PROCESS).lSampleID;
  // Fills replicates 1 to 255 with unfinished TSH results, so the next number would be 256.
  for (int i = 0; i < 255; ++i) db.addResult(sampleId, kKitTSH, 1);
  const int before = scalar("SELECT COUNT(*) FROM Results").toInt();
  const typeResultID none = main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS);
  // When no number is left, `CreateResult` answers zeros, inserts no row, and reports one Overflow
  // error whose source begins with "Main|CreateResult|".
  EXPECT_EQ(none.lResultID, 0);
  EXPECT_EQ(none.ReplicateNum, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Results").toInt(), before);
  ASSERT_EQ(monitor.seen.size(), 1u);
  EXPECT_EQ(monitor.seen[0].Number, platform::RuntimeError::Overflow);
  EXPECT_TRUE(monitor.seen[0].Source.startsWith("Main|CreateResult|"));
}

TEST_F(SampleRecordsTest, SampleStatusChangesUntilFinishedAndTheSequenceNumberIsWrittenOnce) {
  const int32_t sampleId = main->CreateSample(0, 8, SAMPLE_PATIENT, STATUS_PENDING).lSampleID;
  // The first status change with a nonzero sequence number stores both the status and the number.
  EXPECT_TRUE(main->UpdateSampleStatus(sampleId, STATUS_IN_PROCESS, 7));
  EXPECT_EQ(sample(sampleId, "Sam_SeqNum").toInt(), 7);
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 1);

  // A second nonzero sequence number is refused: the call answers false and reports
  // `SequenceNumberAlreadySet`.
  EXPECT_FALSE(main->UpdateSampleStatus(sampleId, STATUS_HELD, 8));
  ASSERT_TRUE(monitor.has(ReckonerError::SequenceNumberAlreadySet));
  EXPECT_TRUE(monitor.seen.back().Source.startsWith("Main|UpdateSampleStatus|"));
  // Neither the status nor the second number reached the row, not even at a later save of it.
  EXPECT_TRUE(main->UpdateSampleStatus(sampleId, STATUS_IN_PROCESS, 0));
  EXPECT_EQ(sample(sampleId, "Sam_SeqNum").toInt(), 7);
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 1);

  execute("UPDATE Samples SET Sam_Status = 5 WHERE Sam_ID = ?", {sampleId});
  EXPECT_TRUE(main->UpdateSampleStatus(sampleId, STATUS_PENDING, 0));  // lower values are allowed
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 0);

  execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?", {sampleId});
  // Once the stored status is 20, any change is refused. The call answers false, the row keeps 20,
  // and no error is reported; an unknown sample is treated the same way. That is why the monitor
  // still holds only the one error.
  EXPECT_FALSE(main->UpdateSampleStatus(sampleId, STATUS_IN_PROCESS, 0));
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 20);
  EXPECT_FALSE(main->UpdateSampleStatus(999999, STATUS_IN_PROCESS, 0));
  EXPECT_EQ(monitor.seen.size(), 1u);
}

TEST_F(SampleRecordsTest, ResultStatusRisesByTheRuleAndCarriesTheAdjustment) {
  const int32_t sampleId = main->CreateSample(1, 2, SAMPLE_PATIENT, STATUS_IN_PROCESS).lSampleID;
  // Each case gives the status and temperature status placed in the row, the status and adjustment
  // requested, and what the row must show afterwards.
  struct Case {
    int32_t stored, temperature, requested, adjustment;
    int32_t expectedStatus, expectedAdjustment;
  };
  const Case cases[] = {
      {2, 0, 1, 5, 1, 0},     // the one step down; no adjustment written
      {3, 0, 1, 5, 3, 0},     // held stays held
      {1, 4, 20, 8, 33, 8},   // finished on a warm tube
      {1, 4, 31, 0, 31, 0},   // 30 and above keep their value; adjustment 0 leaves the column
      {40, 0, 20, 9, 40, 0},  // no step down
  };
  // Rows prepared from outside first, so that Main reads each one when it positions on it.
  std::vector<int32_t> ids;
  for (const Case& c : cases) {
    ids.push_back(main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS).lResultID);
    execute("UPDATE Results SET Res_Status = ?, Res_TempStatus = ? WHERE Res_ID = ?", {c.stored, c.temperature, ids.back()});
  }
  main->CreateResult(sampleId, kKitFT4, 12, SAMPLE_PATIENT, STATUS_IN_PROCESS);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int32_t resultId = ids[i];
    // The call answers true in every case, including those where the stored status stays as it
    // was.
    EXPECT_TRUE(main->UpdateResultStatus(resultId, static_cast<enumStatus>(c.requested), c.adjustment));
    EXPECT_EQ(result(resultId, "Res_Status").toInt(), c.expectedStatus) << c.stored << "->" << c.requested;
    // Only the case that ends finished writes its adjustment (8). Adjustments of 5 and 9 that come
    // with a refused or lowered change are not written.
    EXPECT_EQ(result(resultId, "Res_AdjustmentHistoriesID").toInt(), c.expectedAdjustment) << c.stored;
  }
  // An unknown result answers false and reports `ResultMissing`, with the exact source
  // "Main|UpdateResultStatus|Reckoner".
  EXPECT_FALSE(main->UpdateResultStatus(999999, STATUS_FINISHED, 0));
  ASSERT_EQ(monitor.seen.size(), 1u);
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::ResultMissing);
  EXPECT_EQ(monitor.seen[0].Source, "Main|UpdateResultStatus|Reckoner");
}

TEST_F(SampleRecordsTest, AStatusThatCouldNotBeStoredIsNotReportedAsStored) {
  const int32_t sampleId = main->CreateSample(1, 2, SAMPLE_PATIENT, STATUS_IN_PROCESS).lSampleID;
  const int32_t resultId = main->CreateResult(sampleId, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS).lResultID;
  // The trigger aborts only writes that set status 20, so the failure comes from the database
  // itself.
  execute("CREATE TRIGGER refuse_finish BEFORE UPDATE OF Res_Status ON Results WHEN NEW.Res_Status = 20 "
          "BEGIN SELECT RAISE(ABORT, 'disk refused the write'); END");
  EXPECT_FALSE(main->UpdateResultStatus(resultId, STATUS_FINISHED, 0));
  ASSERT_EQ(monitor.seen.size(), 1u);
  EXPECT_TRUE(monitor.seen[0].Source.startsWith("Main|UpdateResultStatus|"));
  // The reported source carries the database's own message.
  EXPECT_TRUE(monitor.seen[0].Source.contains("disk refused the write"));
  execute("DROP TRIGGER refuse_finish");
  // The refused value is not kept pending: the next save of the row does not write it.
  EXPECT_TRUE(main->UpdateResultTempStatus(resultId, TEMP_INCUBATOR_TOO_WARM));
  // After the trigger is dropped, saving the temperature status writes only that value (4); the
  // refused status 20 never reaches the row, which keeps 1.
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 1);
  EXPECT_EQ(result(resultId, "Res_TempStatus").toInt(), 4);
}

TEST_F(SampleRecordsTest, TubeInfoNamesThePatientAndReportsMissingRows) {
  const int32_t patientSample = main->CreateSample(1, 2, SAMPLE_PATIENT, STATUS_IN_PROCESS).lSampleID;
  main->CreatePatient(patientSample);
  execute("UPDATE PatientSamples SET PS_FName = 'Ada', PS_LName = 'Byron' WHERE PS_SamplesID = ?", {patientSample});
  execute("UPDATE Samples SET Sam_AccessionNum = 'P-1' WHERE Sam_ID = ?", {patientSample});
  const int32_t patientResult = main->CreateResult(patientSample, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS).lResultID;
  // The tube info gathers the sample's accession number and the patient's names for a result.
  const typeTubeInfo patient = main->UpdateTubeInfo(patientResult);
  EXPECT_EQ(patient.sAccessionNum, "P-1");
  EXPECT_EQ(patient.sFirstName, "Ada");
  EXPECT_EQ(patient.sLastName, "Byron");
  // The status is the result's own: the control result below was created held on an in-process
  // sample and reports `STATUS_HELD`.
  EXPECT_EQ(patient.enStatus, STATUS_IN_PROCESS);

  const int32_t controlSample = main->CreateSample(1, 3, SAMPLE_CONTROL, STATUS_IN_PROCESS).lSampleID;
  execute("UPDATE Samples SET Sam_AccessionNum = 'C-1' WHERE Sam_ID = ?", {controlSample});
  const int32_t controlResult = main->CreateResult(controlSample, kKitTSH, 11, SAMPLE_CONTROL, STATUS_HELD).lResultID;
  const typeTubeInfo control = main->UpdateTubeInfo(controlResult);
  EXPECT_EQ(control.sAccessionNum, "C-1");
  // A control sample has no patient, so its names stay empty and no error is reported.
  EXPECT_TRUE(control.sFirstName.isEmpty());
  EXPECT_EQ(control.enStatus, STATUS_HELD);

  // An unknown result answers empty text and `STATUS_PENDING`, with no error reported.
  const typeTubeInfo none = main->UpdateTubeInfo(999999);
  EXPECT_TRUE(none.sAccessionNum.isEmpty());
  EXPECT_EQ(none.enStatus, STATUS_PENDING);
  EXPECT_TRUE(monitor.seen.empty());

  // A patient sample without its patient row: the accession and status read so far come back.
  const int32_t orphan = main->CreateSample(1, 4, SAMPLE_PATIENT, STATUS_IN_PROCESS).lSampleID;
  const int32_t orphanResult = main->CreateResult(orphan, kKitTSH, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS).lResultID;
  const typeTubeInfo partial = main->UpdateTubeInfo(orphanResult);
  EXPECT_EQ(partial.enStatus, STATUS_IN_PROCESS);
  // A patient sample without its patient row reports `PatientOfSampleMissing` once.
  ASSERT_EQ(monitor.seen.size(), 1u);
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::PatientOfSampleMissing);
  EXPECT_EQ(monitor.seen[0].Source, "Main|UpdateTubeInfo|Reckoner");

  // Removing the sample itself turns the same call into `SampleOfResultMissing`.
  execute("DELETE FROM Samples WHERE Sam_ID = ?", {orphan});
  main->UpdateTubeInfo(orphanResult);
  EXPECT_EQ(monitor.seen.back().Number, ReckonerError::SampleOfResultMissing);
}

TEST_F(SampleRecordsTest, ControlNameAndLevelOfAControlSample) {
  const int32_t sampleId = db.addSample(SAMPLE_CONTROL, 1, 9, "C-9");
  // The sample already has a ControlLevelSamples row, which is repointed here to control 2 at
  // level 2.
  execute("UPDATE ControlLevelSamples SET CLS_ControlsID = 2, CLS_LevelNum = 2 WHERE CLS_SamplesID = ?", {sampleId});
  const typeControlInfo control = main->RetrieveControlNameAndID(sampleId);
  EXPECT_EQ(control.lControlID, 2);
  EXPECT_EQ(control.sControlName, "Tumour Marker Control");
  EXPECT_EQ(control.byControlLevel, 2);
  // An unknown sample answers control ID 0.
  EXPECT_EQ(main->RetrieveControlNameAndID(999999).lControlID, 0);
}
