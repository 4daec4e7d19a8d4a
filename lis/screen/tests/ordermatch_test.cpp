// Order matching: a new result is linked to the first open order of its accession number and test (a
// patient's order only to a result of that patient's sample), with quotes and crafted values taken as
// data, on a data object of its own.
#include "lis/screen/tests/lisscreenfixture.h"

namespace hostpanel::testsupport {
namespace {

class OrderMatch : public LisScreenFixture {
 protected:
  OrderMatch() {
    match.setEventListener(&recorder);
    match.Init(wrapper, orderRow, texts);
  }
  int32_t order(const QString& accession, const QString& test) {
    db.execute("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_TestName, LISTst_ResultsID) VALUES (?, ?, 0)",
               {accession, test});
    return db.scalar("SELECT MAX(LISTst_ID) FROM LISTests").toInt();
  }
  int32_t linkedTo(int32_t orderId) {
    return db.scalar("SELECT LISTst_ResultsID FROM LISTests WHERE LISTst_ID = ?", {orderId}).toInt();
  }
  bool created(int32_t resultId) {
    globals::typeResultID record;
    record.lResultID = resultId;
    QVariant v = QVariant::fromValue(record);
    return match.OnPublisherEvent(1, v);
  }
  int32_t tsh(const QString& accession) { return addResult(1, 5, 0, 0.0, 8, accession); }

  LISScreenOrderMatch match;
};

TEST_F(OrderMatch, LinksTheFirstOpenOrderAndLeavesTheOthersForLaterResults) {
  const int32_t first = order("P1", "TSH"), second = order("P1", "tsh"), other = order("P1", "FT4");
  const int32_t r1 = tsh("P1"), r2 = tsh("P1"), r3 = tsh("P1");
  EXPECT_TRUE(created(r1));
  EXPECT_TRUE(created(r2));
  EXPECT_TRUE(created(r3));  // no open order left
  EXPECT_EQ((QList<int32_t>{linkedTo(first), linkedTo(second), linkedTo(other)}), (QList<int32_t>{r1, r2, 0}));
  EXPECT_TRUE(created(999999));
  QVariant none;
  EXPECT_TRUE(match.OnPublisherEvent(2, none));
  EXPECT_TRUE(recorder.errors.isEmpty());
}

// One accession the LIS gave two patients: a result links only to an order of its own sample's patient,
// whichever patient's order came first; a sample without a patient id links to no patient's order.
TEST_F(OrderMatch, APatientsResultLinksOnlyToAnOrderOfThatPatient) {
  const auto patientOrder = [&](const QString& patientId) {
    db.execute("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_TestName, LISTst_PatientID, LISTst_SampleType, "
               "LISTst_ResultsID) VALUES ('SHARED', 'TSH', ?, 1, 0)",
               {patientId});
    return db.scalar("SELECT MAX(LISTst_ID) FROM LISTests").toInt();
  };
  const int32_t others = patientOrder("PID-OTHER"), own = patientOrder("PID-OWN");
  const int32_t anonymous = tsh("SHARED");
  const int32_t result = tsh("SHARED");
  db.execute("UPDATE PatientSamples SET PS_Identifier = 'pid-own' WHERE PS_SamplesID = (SELECT Res_SamplesID FROM "
             "Results WHERE Res_ID = ?)",
             {result});
  EXPECT_TRUE(created(anonymous));
  EXPECT_TRUE(created(result));
  EXPECT_EQ(linkedTo(others), 0);
  EXPECT_EQ(linkedTo(own), result);
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(OrderMatch, QuotesAreDataAndACraftedAccessionLinksNoOrderOfAnotherSample) {
  struct Case {
    const char* accession;
    bool ownOrder;
  };
  const int32_t victim = order("V1", "TSH");
  const Case cases[] = {{"O'BRIEN-7", true}, {"X' OR '1'='1", false}, {"V1' --", false}, {"%' OR LISTst_ID > '0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accession);
    const int32_t own = c.ownOrder ? order(c.accession, "TSH") : 0;
    const int32_t r = tsh(c.accession);
    EXPECT_TRUE(created(r));
    if (own) {
      EXPECT_EQ(linkedTo(own), r);
    }
  }
  EXPECT_EQ(linkedTo(victim), 0);
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(OrderMatch, LeavesTheHostsOrderRowsWhereTheyAreAndSkipsTestsWithoutRanges) {
  const int32_t shown = order("H1", "FT4");
  const int32_t open = order("H2", "TSH");
  ASSERT_TRUE(wrapper->Fetch(QStringLiteral("LISTst_ID = %1").arg(shown), LIS_TESTS));
  EXPECT_TRUE(created(tsh("H2")));
  EXPECT_NE(linkedTo(open), 0);
  EXPECT_EQ(orderRow->AccessionNumber(), "H1");
  db.execute("DELETE FROM TestRanges WHERE TR_TestsID = 1");
  const int32_t noRange = order("H3", "TSH");
  EXPECT_TRUE(created(tsh("H3")));
  EXPECT_EQ(linkedTo(noRange), 0);
  QVariant wrong(5);
  EXPECT_FALSE(match.OnPublisherEvent(1, wrong));
  ASSERT_EQ(recorder.errors.size(), 1);
  EXPECT_EQ(recorder.errors[0].source, " | LISScreenOrderMatch::ISubscriber_OnPublisherEvent");
}

}  // namespace
}  // namespace hostpanel::testsupport
