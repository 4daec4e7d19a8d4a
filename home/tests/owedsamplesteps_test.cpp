// What a finished patient sample sets off (its ratio rows, its follow-up sample): the rule that decides
// what is still owed, and the one place that applies it, done once however often it is tried.
#include "home/owedsamplesteps.h"

#include "database/tests/strongboxtestdatabase.h"
#include "globals/varenluxglobals.h"

#include <gtest/gtest.h>

namespace frontdesk::testing {
namespace {

using Facts = OwedSampleSteps::Facts;
using Steps = OwedSampleSteps::Steps;

TEST(OwedSampleSteps, WhatASampleStillOwesIsDecidedFromWhatItsStepsLeft) {
  struct Case {
    const char* name;
    Facts facts;
    Steps expected;
  };
  // Facts: on the record, stored, patient, finished, ratio done, follow-up done.
  const Case cases[] = {
      {"finished, nothing of it done", {true, true, true, true, false, false}, {true, true, true}},
      {"its ratio rows made before a stop", {true, true, true, true, true, false}, {false, true, true}},
      {"its follow-up made before a stop", {true, true, true, true, false, true}, {true, false, true}},
      {"both made, the debt not yet taken off", {true, true, true, true, true, true}, {false, false, true}},
      {"its event, the record without it", {false, true, true, true, false, false}, {true, true, false}},
      {"its event, not finished and not on the record", {false, true, true, false, false, false}, {false, false, false}},
      {"put in process again: left for its next finish", {true, true, true, false, false, false}, {false, false, false}},
      {"gone since", {true, false, false, false, false, false}, {false, false, true}},
      {"no patient sample", {true, true, false, true, false, false}, {false, false, true}},
      {"no patient sample and no debt", {false, true, false, true, false, false}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Steps steps = OwedSampleSteps::decide(c.facts);
    EXPECT_EQ(steps.ratio, c.expected.ratio);
    EXPECT_EQ(steps.followup, c.expected.followup);
    EXPECT_EQ(steps.dropDebt, c.expected.dropDebt);
  }
}

// Steps that write as the host's do (a ratio row of the sample, a sample linked to it), the ratio step
// failing as the database can when told to.
class OwedSampleStepsSettle : public ::testing::Test {
 protected:
  OwedSampleStepsSettle() {
    host.ratio = [this](int32_t sampleId) {
      ratios << sampleId;
      db.execute(QStringLiteral("INSERT INTO RatioResults (RR_SampleID) VALUES (?)"), {sampleId});
      if (failRatio) ++failures;
    };
    host.followup = [this](int32_t sampleId) {
      followups << sampleId;
      db.execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_LinkToSampleID) VALUES (1, ?)"), {sampleId});
    };
    host.failures = [this] { return failures; };
  }
  // A sample of the type with a free PSA result (a ratio test), finished as the engine finishes one
  // (its status moved to 20).
  int32_t finished(int16_t type, const QString& accession) {
    const int32_t id = db.addSample(type, globals::STATUS_IN_PROCESS, 3, accession);
    db.addResult(id, 4, globals::STATUS_FINISHED);
    db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?"), {id});
    return id;
  }
  int scalar(const QString& sql, const QVariantList& parameters = {}) { return db.scalar(sql, parameters).toInt(); }
  std::vector<int32_t> settle(const std::vector<int32_t>& samples) { return OwedSampleSteps::settle(db.main(), samples, host); }

  strongbox::testsupport::StrongboxTestDatabase db;
  OwedSampleSteps::Host host;
  uint64_t failures = 0;
  bool failRatio = false;
  QList<int32_t> ratios, followups;
};

TEST_F(OwedSampleStepsSettle, EachStepIsDoneOnceHoweverOftenItIsTriedAndADebtAFailureLeftStays) {
  // An earlier finish of the sample had its steps: they are not this debt's.
  const int32_t patient = finished(globals::SAMPLE_PATIENT, QStringLiteral("OWED"));
  db.execute(QStringLiteral("INSERT INTO RatioResults (RR_SampleID) VALUES (?)"), {patient});
  db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 1 WHERE Sam_ID = ?"), {patient});
  db.execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_LinkToSampleID) VALUES (1, ?)"), {patient});
  db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?"), {patient});
  const int32_t control = finished(globals::SAMPLE_CONTROL, QStringLiteral("CTL"));
  ASSERT_EQ(OwedSampleSteps::owed(db.main()), std::vector<int32_t>{patient});

  // The ratio step fails: both ran, the debt stays.
  failRatio = true;
  EXPECT_EQ(settle(OwedSampleSteps::owed(db.main())), std::vector<int32_t>{patient});
  EXPECT_EQ(ratios, QList<int32_t>{patient});
  EXPECT_EQ(followups, QList<int32_t>{patient});
  EXPECT_EQ(OwedSampleSteps::owed(db.main()), std::vector<int32_t>{patient});

  // Tried again (the next start): what the steps made shows them done; the debt goes, nothing is made twice.
  failRatio = false;
  EXPECT_TRUE(settle(OwedSampleSteps::owed(db.main())).empty());
  EXPECT_EQ(ratios.size(), 1);
  EXPECT_EQ(followups.size(), 1);
  EXPECT_TRUE(OwedSampleSteps::owed(db.main()).empty());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults WHERE RR_SampleID = ?"), {patient}), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_LinkToSampleID = ?"), {patient}), 2);

  // A patient sample without a result that can set anything off is not noted.
  const int32_t tshOnly = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS, 5, QStringLiteral("TSH"));
  db.addResult(tshOnly, 1, globals::STATUS_FINISHED);
  db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?"), {tshOnly});
  EXPECT_TRUE(OwedSampleSteps::owed(db.main()).empty());
  // A control owes nothing; a sample's own event with nothing on the record has both steps, as before.
  EXPECT_TRUE(settle({control}).empty());
  const int32_t unnoted = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_FINISHED, 4, QStringLiteral("EVENT"));
  EXPECT_EQ(settle({unnoted}), std::vector<int32_t>{unnoted});
  EXPECT_EQ(ratios.size(), 2);
  EXPECT_EQ(followups.size(), 2);
}

// A sample written finished again (by any writer that sets its status, as a sample's leaving cup does)
// is no new finish: it notes no second debt, so neither of its steps, done, is done again.
TEST_F(OwedSampleStepsSettle, ASecondFinishingOfAFinishedSampleOwesNothingMore) {
  const int32_t patient = finished(globals::SAMPLE_PATIENT, QStringLiteral("TWICE"));
  ASSERT_EQ(settle(OwedSampleSteps::owed(db.main())), std::vector<int32_t>{patient});
  ASSERT_TRUE(OwedSampleSteps::owed(db.main()).empty());

  db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?"), {patient});
  EXPECT_TRUE(OwedSampleSteps::owed(db.main()).empty());
  EXPECT_TRUE(settle(OwedSampleSteps::owed(db.main())).empty());
  EXPECT_EQ(ratios, QList<int32_t>{patient});
  EXPECT_EQ(followups, QList<int32_t>{patient});
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults WHERE RR_SampleID = ?"), {patient}), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_LinkToSampleID = ?"), {patient}), 1);
}

}  // namespace
}  // namespace frontdesk::testing
