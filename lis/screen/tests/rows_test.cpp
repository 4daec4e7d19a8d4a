// The LIS screen's data wrapper and bound rows: composed names, the qualitative flag rule, what is
// and is not written back, and the trails of their failures.
#include "lis/screen/tests/lisscreenfixture.h"

#include "lis/screen/lisscreenpatientdata.h"

namespace hostpanel::testsupport {
namespace {

using Rows = LisScreenFixture;

// The order name keeps the separator when the untrimmed part is non-empty but trims to nothing:
// "Aaa" with "   " gives "Aaa, ". The patient name drops the separator whenever either trimmed
// part is empty.
TEST(LisScreenNames, PatientAndOrderNamesAreComposedFromTrimmedParts) {
  struct Case {
    const char* last;
    const char* first;
    const char* patient;
    const char* order;
  };
  const Case cases[] = {
      {"Aaa", "Bbb", "Aaa, Bbb", "Aaa, Bbb"},
      {"  Aaa  ", " Bbb", "Aaa, Bbb", "Aaa, Bbb"},
      {"Aaa", "", "Aaa", "Aaa"},
      {"Aaa", "   ", "Aaa", "Aaa, "},
      {"", "Bbb", "Bbb", "Bbb"},
      {"  ", "Bbb", "Bbb", ", Bbb"},
      {"", "", "", ""},
  };
  // Each case checks both record types, so a difference between their composing rules shows on one
  // table row.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.last) + "/" + c.first);
    LISScreenPatientData patient;
    patient.setLastName(c.last);
    patient.setFirstName(c.first);
    EXPECT_EQ(patient.Name(), c.patient);
    LISScreenOrderedData order;
    order.setLastName(c.last);
    order.setFirstName(c.first);
    EXPECT_EQ(order.Name(), c.order);
  }
}

// Only the first flag found in the list is removed. "t1,t2" keeps t2, and "t2,A,t2" loses only its
// leading t2. Empty flags stay empty.
TEST(LisScreenFlags, OneQualitativeTextIsTakenOutOfTheJoinedFlags) {
  const QStringList t = {"t1", "t2", "t3"};
  struct Case {
    const char* flags;
    const char* shown;
  };
  const Case cases[] = {{"A,t1,B", "A,B"}, {"A,t1", "A"}, {"t1", ""},   {"t1,t2", "t2"},
                        {"A,t3", "A"},     {"A,B", "A,B"},  {"", ""},     {"t2,A,t2", "A,t2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(LISScreenResultData::withoutQualitativeFlag(c.flags, t), c.shown);
  }
}

// Cleared is written, stored as -1 for true. Send count and status are not written, so the
// database keeps 0 and 20.
TEST_F(Rows, OnlyTheMarkedColumnsOfAResultRowAreWritten) {
  const int32_t id = addResult(1, 20);
  ASSERT_TRUE(wrapper->Fetch(QStringLiteral("Res_ID = %1").arg(id), RESULTS_DATA));
  EXPECT_EQ(resultRow->PrimaryKey(), id);
  EXPECT_EQ(resultRow->Status(), 20);
  resultRow->setCleared(true);
  resultRow->setSendCount(7);
  resultRow->setStatus(45);
  wrapper->Update(RESULTS_DATA);
  EXPECT_EQ(db.scalar("SELECT Res_ClearedFromLIS FROM Results WHERE Res_ID = ?", {id}).toInt(), -1);
  EXPECT_EQ(sendCount(id), 0);
  EXPECT_EQ(db.scalar("SELECT Res_Status FROM Results WHERE Res_ID = ?", {id}).toInt(), 20);
  // The display text is the formatter's; an unfinished result shows nothing.
  db.execute("UPDATE Results SET Res_Status = 5 WHERE Res_ID = ?", {id});
  // The status is changed behind the wrapper, so the member is requeried and the row found again
  // before the display values are read.
  wrapper->Requery(RESULTS_DATA);
  ASSERT_TRUE(wrapper->Find(QStringLiteral("Res_ID = %1").arg(id), RESULTS_DATA));
  EXPECT_EQ(resultRow->Result(), "");
  EXPECT_EQ(resultRow->Flags(), "");
}

// Neither row type writes back. A requery restores the configuration's stored value, and a changed
// calibration frequency survives a move off the test row and back only in memory.
TEST_F(Rows, ConfigurationAndTestRowsNeverWriteBack) {
  configure("IC_LISActive = -1");
  EXPECT_TRUE(config->LISActive());
  config->setLISActive(false);
  EXPECT_FALSE(config->LISActive());
  wrapper->Requery(CONFIGURATION_ALL);
  EXPECT_TRUE(config->LISActive());
  ASSERT_TRUE(wrapper->Find("Tests_ID = 1", TESTS_AND_TESTRANGES));
  EXPECT_EQ(testRow->Name(), "TSH");
  EXPECT_EQ(testRow->CalibFreq(), 14);
  EXPECT_DOUBLE_EQ(testRow->UserRange1High(), 4.0);  // the first of its two ranges
  testRow->setCalibFreq(99);
  // Moving off the row and back is the point at which a bound row could write, and the table still
  // holds 14 afterwards.
  wrapper->MoveNext(TESTS_AND_TESTRANGES);
  wrapper->MoveFirst(TESTS_AND_TESTRANGES);
  EXPECT_EQ(db.scalar("SELECT Tests_CalibrationFreq FROM Tests WHERE Tests_ID = 1").toInt(), 14);
  // After the bindings are destroyed, a move no longer refills the row's fields.
  testRow->DestroyBindingCollection();
  wrapper->MoveNext(TESTS_AND_TESTRANGES);
  EXPECT_EQ(testRow->Name(), "TSH");  // unbound: the last values stay
}

TEST_F(Rows, FailuresCarryTheWrappersAndTheRowsTrail) {
  // Before a send queue made member 55 it is not open.
  try {
    // RESULTS_ONLY was never created on this wrapper, so the call throws, and the trail ends with
    // the wrapper's own step.
    wrapper->MoveFirst(RESULTS_ONLY);
    ADD_FAILURE() << "no error";
  } catch (const platform::Error& e) {
    EXPECT_TRUE(e.source().endsWith(" | LISScreenDAWrapper::MoveFirst")) << e.source().toStdString();
  }
  // A condition matching no row is not an error: Fetch answers false, the member is at EOF and
  // MoveFirst answers false.
  EXPECT_FALSE(wrapper->Fetch("Res_ID = 0", RESULTS_DATA));
  EXPECT_TRUE(wrapper->IsEOF(RESULTS_DATA));
  EXPECT_FALSE(wrapper->MoveFirst(RESULTS_DATA));
  QString where = QStringLiteral("Res_ID = 0");
  // CreateDataMember takes the condition by const reference, and the caller's text is checked to
  // be unchanged.
  wrapper->CreateDataMember(RESULTS_DATA, where);
  EXPECT_EQ(where, "Res_ID = 0");
  for (auto [record, className] : {std::pair<LISScreenRecord*, const char*>{new LISScreenConfigData, "LISScreenConfigData"},
                                   {new LISScreenTestData, "LISScreenTestData"},
                                   {new LISScreenOrderedData, "LISScreenOrderedData"}}) {
    SCOPED_TRACE(className);
    std::unique_ptr<LISScreenRecord> owned(record);
    // A fresh wrapper has no member open, so each record's Init fails and adds its own class name
    // and "Init" to the trail.
    LISScreenDAWrapper other;  // nothing is open on it
    try {
      owned->Init(other.Strongbox());
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_TRUE(e.source().endsWith(QStringLiteral(" | %1::Init").arg(className))) << e.source().toStdString();
    }
  }
}

// Each wrapper holds its own data object. A write through one reaches the other's bound row only
// when the other fetches again.
TEST_F(Rows, TwoWrappersSeeEachOthersWritesAfterTheirNextFetch) {
  const int32_t id = addResult(2, 20);
  LISScreenDAWrapper other;
  other.CreateDataMember(RESULTS_DATA, QStringLiteral("Res_ID = %1").arg(id));
  LISScreenResultData otherRow;
  // Both members are opened on the other wrapper before Init, since Init on a wrapper with nothing
  // open throws, as the failure test shows.
  other.CreateDataMember(TESTS_AND_TESTRANGES, QString());
  otherRow.Init(other.Strongbox(), config, texts);
  ASSERT_TRUE(wrapper->Fetch(QStringLiteral("Res_ID = %1").arg(id), RESULTS_DATA));
  resultRow->setSendTag(true);
  wrapper->Update(RESULTS_DATA);
  other.Fetch(QStringLiteral("Res_ID = %1").arg(id), RESULTS_DATA);
  EXPECT_TRUE(otherRow.SendTag());
  otherRow.DestroyBindingCollection();
}

}  // namespace
}  // namespace hostpanel::testsupport
