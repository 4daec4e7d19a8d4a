// The four sample review collaborators: empty start, selections by time and by search (texts and dates
// as data), keys, and the tests with finished results.
#include "collaborators/review/adjsamprrcollab.h"
#include "collaborators/review/ctlsamprrcollab.h"
#include "collaborators/review/patsamprrcollab.h"
#include "collaborators/review/verfsamprrcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "platform/core/testing/errorcapture.h"

#include <QLocale>

using namespace collaborators;
using platform::testing::expectedError;

namespace {

// Times are day numbers whose fraction is the time of day, so hour h of the fixture's day is kDay
// + h / 24.0, and kDay + 1 is the start of the next day.
constexpr double kDay = 45950.0;  // the fixture's day; samples are made at hours of it

// Every test starts from five patient samples created an hour apart, from F1 at hour 8 to P5 at
// hour 12, and from one patient collaborator made after they exist. In the accession, F marks a
// finished sample and R one in process; W and P samples never appear in a selection.
class SampleReview : public testsupport::CollaboratorsTest {
 protected:
  void SetUp() override {
    // Arguments are status, cup, accession, last name and hour; each cup equals its accession's
    // digit, which the cup searches rely on.
    patient(20, 1, "F1", "Smith", 8);
    patient(1, 2, "R2", "O'Brien", 9);
    patient(5, 3, "W3", "Jones", 10);  // neither finished nor in process
    patient(30, 4, "F4", "Smith", 11);
    patient(0, 5, "P5", "Smith", 12);
    patients = CollaboratorFactory().PatSampRRCollab();
  }
  // Only the fixture's own object is released here; a test releases any collaborator it makes
  // itself.
  void TearDown() override { patients->PrepForDestroy(); }
  // Adds a patient sample and fills in what addPatient leaves unset: the creation time at the
  // given hour, and an identifier and physician taken from the accession and last name. For
  // example ("F4", "Smith", 11) gives creation time kDay + 11/24, identifier IDF4, physician Dr
  // Smith and first name FF4. The returned id is used both as the Samples key and as the patient
  // row's link.
  int32_t patient(int16_t status, int16_t cup, const QString& accession, const QString& lastName, int hour) {
    const int32_t id = addPatient(status, cup, accession, lastName, "F" + accession);
    db.execute("UPDATE Samples SET Sam_TimeCreated = ? WHERE Sam_ID = ?", {kDay + hour / 24.0, id});
    db.execute("UPDATE PatientSamples SET PS_Identifier = ?, PS_Physician = ? WHERE PS_SamplesID = ?",
               {"ID" + accession, "Dr " + lastName, id});
    return id;
  }
  // The accession numbers of the current selection, in row order, so a comparison checks both
  // which rows are shown and their order.
  static QStringList accessions(SampleReviewCollab& review) { return listed(review, "AccNum"); }

  std::shared_ptr<PatSampRRCollab> patients;
};

}  // namespace

TEST_F(SampleReview, ANewObjectHoldsNoRow) {
  // Before any fetch the object is at both ends of an empty selection, and every property keeps
  // its default.
  EXPECT_TRUE(patients->IsEOF());
  EXPECT_TRUE(patients->IsBOF());
  EXPECT_FALSE(patients->MoveFirst());
  EXPECT_EQ(patients->SampleID(), 0);
  EXPECT_EQ(patients->AccNum(), "");
  EXPECT_EQ(patients->SampleBarcodeReadDateTime(), 0.0);
  auto adjustors = CollaboratorFactory().AdjSampRRCollab();
  // The adjustor level defaults to -1, not 0.
  EXPECT_EQ(adjustors->AdjustorLevel(), -1);
  EXPECT_EQ(adjustors->AdjustorCPS(), 0);
  adjustors->PrepForDestroy();
}

TEST_F(SampleReview, SelectionsByCreationTimeNewestFirst) {
  // Rows by hour: F1 8, R2 9, F4 11. The range 8.5 to 11 keeps R2 and F4, so the end is inclusive.
  // A start of 0 means no lower bound, but an end of 0 is read as day 0, which leaves nothing. A
  // null QVariant counts the same as no "finished only" value.
  const struct {
    const char* what;
    double start;
    double end;
    QVariant completeOnly;
    QStringList shown;
  } cases[] = {
      {"all finished and in process", 0, 0, QVariant(), {"F4", "R2", "F1"}},
      {"finished only", 0, 0, true, {"F4", "F1"}},
      {"Null is not finished only", 0, 0, QVariant::fromValue(nullptr), {"F4", "R2", "F1"}},
      {"a range", kDay + 8.5 / 24, kDay + 11 / 24.0, QVariant(), {"F4", "R2"}},
      {"no start: up to the end", 0, kDay + 9 / 24.0, QVariant(), {"R2", "F1"}},
      {"no end: up to day 0, nothing", kDay, 0, QVariant(), {}},
  };
  // The same object is fetched again for each case, and each fetch replaces the previous
  // selection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(patients->FetchBySampleBarcodeReadDateTime(c.start, c.end, c.completeOnly));
    EXPECT_EQ(accessions(*patients), c.shown);
  }
  // The newest row comes first, and SampleBarcodeReadDateTime reports the creation time that
  // patient() wrote: F4's hour 11.
  patients->FetchBySampleBarcodeReadDateTime(0, 0);
  ASSERT_TRUE(patients->MoveFirst());
  EXPECT_DOUBLE_EQ(patients->SampleBarcodeReadDateTime(), kDay + 11 / 24.0);
}

// Dates went into the filter in the user's locale, so a day-first locale selected another range than a
// month-first one. They now go in the data layer's one form.
TEST_F(SampleReview, TheRangeIsTheSameInEveryLocale) {
  // The start falls between F1 (hour 8) and R2 (hour 9), so a date that lost its time of day would
  // let F1 in.
  const double start = kDay + 8.5 / 24;
  const double end = kDay + 11 / 24.0;
  // The default locale is saved here and restored after the loop; EXPECT failures do not leave the
  // loop, so the restore is reached even when a check fails.
  const QLocale previous;
  for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
    SCOPED_TRACE(locale);
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    EXPECT_TRUE(patients->FetchBySampleBarcodeReadDateTime(start, end));
    EXPECT_EQ(accessions(*patients), (QStringList{"F4", "R2"}));
    // The search shares the time range: of the Smiths only F4 (hour 11) lies in it, F1 is at hour
    // 8, and P5 never qualifies.
    EXPECT_TRUE(patients->FetchBySearch(0, "", "Smith", "", "", "", start, end));
    EXPECT_EQ(accessions(*patients), QStringList{"F4"});
  }
  QLocale::setDefault(previous);
}

TEST_F(SampleReview, PatientSearchCriteria) {
  const struct {
    const char* what;
    // Each case gets a callable so it can pass a different number of FetchBySearch arguments and
    // leave the rest at their defaults. The lambdas capture the fixture by reference and run
    // inside the loop.
    std::function<bool()> search;
    QStringList shown;
  } cases[] = {
      {"none: finished and in process", [&] { return patients->FetchBySearch(); }, {"F4", "R2", "F1"}},
      {"cup", [&] { return patients->FetchBySearch(4); }, {"F4"}},
      {"cup 0 is no criterion", [&] { return patients->FetchBySearch(0); }, {"F4", "R2", "F1"}},
      {"accession", [&] { return patients->FetchBySearch(0, "F1"); }, {"F1"}},
      {"last name", [&] { return patients->FetchBySearch(0, "", "Smith"); }, {"F4", "F1"}},
      {"a quote in a name is data", [&] { return patients->FetchBySearch(0, "", "O'Brien"); }, {"R2"}},
      {"text that would be SQL is data", [&] { return patients->FetchBySearch(0, "x' OR 'a'='a"); }, {}},
      {"first name", [&] { return patients->FetchBySearch(0, "", "", "FF4"); }, {"F4"}},
      {"patient id", [&] { return patients->FetchBySearch(0, "", "", "", "IDR2"); }, {"R2"}},
      {"physician", [&] { return patients->FetchBySearch(0, "", "", "", "", "Dr O'Brien"); }, {"R2"}},
      {"all together", [&] { return patients->FetchBySearch(1, "F1", "Smith", "FF1", "IDF1", "Dr Smith", kDay, kDay + 1); }, {"F1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fetch that finds no rows still returns true: the result tells that the fetch ran, not that
    // it found rows.
    EXPECT_TRUE(c.search());
    EXPECT_EQ(accessions(*patients), c.shown);
  }
}

TEST_F(SampleReview, KeysPropertiesAndTheTestsWithFinishedResults) {
  // Only R2 has that accession, so the first row is the in-process O'Brien sample.
  patients->FetchBySearch(0, "R2");
  ASSERT_TRUE(patients->MoveFirst());
  EXPECT_EQ(patients->LastName(), "O'Brien");
  EXPECT_EQ(patients->PhysicianName(), "Dr O'Brien");
  EXPECT_EQ(patients->SampleCupNum(), 2);
  EXPECT_EQ(patients->SampleStatus(), globals::STATUS_IN_PROCESS);
  const int32_t key = patients->PrimaryKey();
  patients->setLastName("changed");  // nothing is written back; the next move shows the row again
  // A search with no criteria reloads the finished and in-process rows, and GoToRec finds R2 among
  // them by its primary key.
  patients->FetchBySearch();
  EXPECT_TRUE(patients->GoToRec(key));
  EXPECT_EQ(patients->LastName(), "O'Brien");
  // A key that is not in the selection returns false and leaves the position past the end.
  EXPECT_FALSE(patients->GoToRec(key + 1000));
  EXPECT_TRUE(patients->IsEOF());
  // The setter changed only the in-memory property; the stored last name is untouched.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PatientSamples WHERE PS_LName = 'changed'").toInt(), 0);

  // TestCodesResulted is not limited to the selected row: once a separate sample gets a result,
  // its key "2" appears.
  EXPECT_EQ(patients->TestCodesResulted().Count(), 0);
  const int32_t control = db.addSample(2, 20, 40, "C");
  db.addResult(control, 2, 20);
  EXPECT_EQ(patients->TestCodesResulted().Keys(), std::vector<QString>{"2"});
  // A verifier collaborator can be made and released without any fetch.
  auto verifiers = CollaboratorFactory().VerfSampRRCollab();
  verifiers->PrepForDestroy();
}

TEST_F(SampleReview, ControlAdjustorAndVerifierReviews) {
  const int32_t control = db.addSample(2, 20, 41, "C1");
  // The first control sample is linked to control 1 at level 2, which the first search reaches
  // through the fixture's control name and lot.
  db.execute("UPDATE ControlLevelSamples SET CLS_ControlsID = 1, CLS_LevelNum = 2 WHERE CLS_SamplesID = ?", {control});
  // The doubled quote in 'L''1' is SQL escaping, so the stored lot is L'1, which the later search
  // passes as plain text.
  db.execute("INSERT INTO Controls (Ctl_ID, Ctl_Name, Ctl_LotNum, Ctl_Active) VALUES (10, ?, 'L''1', -1)", {"O'Brien's"});
  const int32_t quoted = db.addSample(2, 20, 42, "C2");
  db.execute("UPDATE ControlLevelSamples SET CLS_ControlsID = 10, CLS_LevelNum = 1 WHERE CLS_SamplesID = ?", {quoted});
  auto controls = CollaboratorFactory().CtlSampRRCollab();
  EXPECT_TRUE(controls->FetchBySearch(0, "Thyroid Control", "TC2411"));
  ASSERT_TRUE(controls->MoveFirst());
  EXPECT_EQ(controls->ControlLevel(), 2);
  EXPECT_EQ(controls->ControlSource(), "Demo controls supplier");
  EXPECT_EQ(controls->ExpirationDate(), 46203.0);
  EXPECT_EQ(controls->SampleID(), control);
  EXPECT_TRUE(controls->FetchBySearch(0, "O'Brien's", "L'1"));
  EXPECT_EQ(listed(*controls, "SampleID"), QStringList{QString::number(quoted)});
  // The third argument of addSample is the cup, so cup 42 selects only the quoted control sample.
  EXPECT_TRUE(controls->FetchBySearch(42));
  EXPECT_EQ(listed(*controls, "ControlName"), QStringList{"O'Brien's"});
  controls->PrepForDestroy();

  const int32_t adjustor = db.addSample(3, 20, 43, "A1");
  db.execute("UPDATE AdjustorSamples SET AS_AdjustorsID = 4, AS_Mean = 1.5, AS_CV = 2.5 WHERE AS_SamplesID = ?", {adjustor});
  auto adjustors = CollaboratorFactory().AdjSampRRCollab();
  const struct {
    const char* what;
    QString testCode;
    int16_t lot;
    int rows;
  } adjustorCases[] = {{"test name", "FT4", 0, 1}, {"lot", "", 5102, 1}, {"other lot", "", 5101, 0}, {"quote", "F'T4", 0, 0}};
  // Only the test name FT4 and lot 5102 match the fixture's adjustor 4; a quote in the test code
  // is taken as data and simply matches nothing.
  for (const auto& c : adjustorCases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(adjustors->FetchBySearch(0, c.testCode, c.lot));
    EXPECT_EQ(listed(*adjustors, "SampleID").size(), c.rows);
  }
  adjustors->FetchBySearch(43);
  ASSERT_TRUE(adjustors->MoveFirst());
  EXPECT_EQ(adjustors->TestCode(), "FT4");
  EXPECT_EQ(adjustors->AdjustorLevel(), globals::ADJUSTOR_LEVEL_HIGH);
  EXPECT_EQ(adjustors->AdjustorCPS(), 240000);
  EXPECT_EQ(adjustors->AdjustorGoldCount(), 238057);
  EXPECT_EQ(adjustors->AdjustorMean(), 1.5);
  EXPECT_EQ(adjustors->AccNum(), "A1");
  adjustors->PrepForDestroy();

  const int32_t verifier = db.addSample(4, 20, 44, "V'1");
  db.execute("UPDATE VerifierSamples SET VS_LotNum = 'L2', VS_Level = 3, VS_LowRange = 1, VS_HighRange = 2 "
             "WHERE VS_SamplesID = ?",
             {verifier});
  auto verifiers = CollaboratorFactory().VerfSampRRCollab();
  // Cup, an accession with a quote, lot and level together find the verifier. Level 4 matches
  // nothing, yet FetchBySearch still returns true while MoveFirst fails.
  EXPECT_TRUE(verifiers->FetchBySearch(44, "V'1", "L2", 3));
  ASSERT_TRUE(verifiers->MoveFirst());
  EXPECT_EQ(verifiers->VerifierHighRange(), 2.0);
  EXPECT_TRUE(verifiers->FetchBySearch(0, "", "", 4));
  EXPECT_FALSE(verifiers->MoveFirst());
  verifiers->PrepForDestroy();
}

TEST_F(SampleReview, TheTeardownEndsEveryOperation) {
  auto other = CollaboratorFactory().CtlSampRRCollab();
  other->PrepForDestroy();
  // After PrepForDestroy every operation raises ObjectVariableNotSet, and the error's source ends
  // with "|", the class and the operation.
  const platform::Error error = expectedError([&] { other->MoveFirst(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(error.source().endsWith("|CtlSampRRCollab::MoveFirst"));
  EXPECT_TRUE(expectedError([&] { other->GoToRec(1); }).source().endsWith("|CtlSampRRCollab::GoToRec"));
  EXPECT_TRUE(expectedError([&] { other->FetchBySearch(); }).source().endsWith("|CtlSampRRCollab::FetchBySearch"));
}
