// The LIS-ordered tests: unclaimed orders by accession number.
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/listestorderedcollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"

using namespace collaborators;
using platform::testing::expectedError;

namespace {

class LISOrderedTests : public testsupport::CollaboratorsTest {
 protected:
  void SetUp() override {
    // Accession A100 holds four orders: three of sample type 1, one of them claimed by result 55,
    // and CORT of type 2.
    order("A100", "TSH", 1, 0);
    order("A100", "FT4", 1, 0);
    order("A100", "TPSA", 1, 55);  // claimed by a result
    order("A100", "CORT", 2, 0);
    order("12345", "TSH", 1, 0);
    order("", "FPSA", 1, 0);
    // An accession containing quotes, with sample type 9, lets the cases check that accession text
    // is matched as a value.
    order("x' OR 'a'='a", "FT4", 9, 0);
    orders = CollaboratorFactory().LISTestOrderedCollab();
  }
  void TearDown() override { orders->PrepForDestroy(); }
  void order(const QString& accession, const QString& test, int sampleType, int resultId) {
    // Every order gets patient P1, Doe, F, which the property test reads back.
    db.execute("INSERT INTO LISTests (LISTst_PatientID, LISTst_LastName, LISTst_Sex, LISTst_AccessionNum, LISTst_TestName, "
               "LISTst_SampleType, LISTst_ResultsID) VALUES ('P1', 'Doe', 'F', ?, ?, ?, ?)",
               {accession, test, sampleType, resultId});
  }
  std::shared_ptr<LISTestOrderedCollab> orders;
};

}  // namespace

TEST_F(LISOrderedTests, EmptyUntilTheFirstFetch) {
  LISTestOrderedCollab fresh;
  // A directly built object answers SampleType -1 and ResultsID 0 before any row is read.
  EXPECT_EQ(fresh.SampleType(), -1);
  EXPECT_EQ(fresh.ResultsID(), 0);
  // The factory object holds no rows until FetchByAccNum runs, so it is at both EOF and BOF.
  EXPECT_TRUE(orders->IsEOF());
  EXPECT_TRUE(orders->IsBOF());
  EXPECT_FALSE(orders->MoveFirst());
}

TEST_F(LISOrderedTests, UnclaimedOrdersByAccessionAndSampleType) {
  const struct {
    const char* what;
    QVariant accession;
    globals::enumSampleType type;
    QStringList tests;
  } cases[] = {
      {"accession alone; the claimed order is left out", "A100", globals::enumSampleType(0), {"CORT", "FT4", "TSH"}},
      {"with a sample type", "A100", globals::SAMPLE_PATIENT, {"FT4", "TSH"}},
      {"a sample type outside 1 to 4", "A100", globals::enumSampleType(9), {}},
      {"a number compares as its digits", 12345, globals::enumSampleType(0), {"TSH"}},
      {"empty", QString(), globals::enumSampleType(0), {"FPSA"}},
      {"null", platform::VariantConvert::null(), globals::enumSampleType(0), {"FPSA"}},
      {"text that would be SQL is an accession", "x' OR 'a'='a", globals::enumSampleType(0), {"FT4"}},
      {"a lone quote", "'", globals::enumSampleType(0), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sample type 0 sets no type condition, so CORT of type 2 comes with the rest; SAMPLE_PATIENT
    // keeps only type-1 orders, and type 9 matches none of A100's. Null and empty both find the
    // order with an empty accession, and the number 12345 matches the text "12345".
    EXPECT_TRUE(orders->FetchByAccNum(c.accession, c.type));
    QStringList tests = listed(*orders, "TestName");
    tests.sort();  // the rows come in no defined order
    EXPECT_EQ(tests, c.tests);
  }
}

TEST_F(LISOrderedTests, PropertiesFollowTheRowAndNothingIsWrittenBack) {
  orders->FetchByAccNum("A100", globals::SAMPLE_PATIENT);
  // Find positions on the TSH row among the two type-1 orders fetched for A100.
  ASSERT_TRUE(orders->Find("LISTst_TestName = 'TSH'"));
  EXPECT_EQ(orders->Identifier(), "P1");
  EXPECT_EQ(orders->LastName(), "Doe");
  EXPECT_EQ(orders->Sex(), "F");
  EXPECT_EQ(orders->AccNum(), "A100");
  EXPECT_EQ(orders->SampleType(), globals::SAMPLE_PATIENT);
  // The insert gave no creation time, yet the row reads the test database's fixed clock value
  // kFixedNow.
  EXPECT_EQ(orders->TimeCreated(), strongbox::testsupport::StrongboxTestDatabase::kFixedNow);
  const int32_t key = orders->PrimaryKey();
  orders->setTestName("CHANGED");
  orders->setResultsID(12);
  // Update writes nothing back: after moving away and back the row shows TSH again, and the table
  // still has TSH/0.
  orders->Update();
  orders->MoveNext();
  EXPECT_TRUE(orders->GoToRec(key));
  EXPECT_EQ(orders->TestName(), "TSH");
  EXPECT_EQ(db.scalar("SELECT LISTst_TestName || '/' || LISTst_ResultsID FROM LISTests WHERE LISTst_ID = ?", {key}), "TSH/0");
  // A key that no order has answers false.
  EXPECT_FALSE(orders->GoToRec(7000));

  EXPECT_TRUE(orders->GoToRec(key));
  // Delete does reach the table, though Update writes nothing, and removes the order.
  EXPECT_TRUE(orders->Delete());
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM LISTests WHERE LISTst_ID = ?", {key}).toInt(), 0);
}

TEST_F(LISOrderedTests, TeardownEndsEveryOperation) {
  auto other = CollaboratorFactory().LISTestOrderedCollab();
  other->PrepForDestroy();
  const platform::Error error = expectedError([&] { other->FetchByAccNum("A100"); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  // Once torn down, the fetch raises ObjectVariableNotSet from FetchByAccNum itself.
  EXPECT_TRUE(error.source().endsWith("|LISTestOrderedCollab::FetchByAccNum"));
}
