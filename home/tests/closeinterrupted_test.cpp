// A new run proved ends the interrupted run for each sample in process: which wait again for their cups
// (none of their tests measured, or a patient's or control's measured test by test) and which are closed.
#include "home/stoppedrun.h"

#include "database/tests/strongboxtestdatabase.h"
#include "globals/varenluxglobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace frontdesk::testing {
namespace {

using strongbox::testsupport::StrongboxTestDatabase;

constexpr int kMeasured = globals::STATUS_FINISHED, kWaiting = globals::STATUS_IN_PROCESS;
// Demo kits: 1 TSH, 3 TPSA, 4 FPSA, 5 CORT; 0: a row whose kit is not known.
struct Row {
  int kit, status;
};

TEST(CloseInterrupted, ASampleMeasuredTestByTestWaitsAgainForWhatIsLeftAndAnyOtherMeasuredInPartIsClosed) {
  StrongboxTestDatabase db;
  const struct {
    const char* name;
    int16_t type;
    std::vector<Row> rows;
    bool waitsAgain;
    int kept;         // rows left
    int interrupted;  // of them closed as interrupted
  } cases[] = {
      {"nothing measured", globals::SAMPLE_PATIENT, {{1, kWaiting}, {3, kWaiting}}, true, 0, 0},
      {"one test of three measured", globals::SAMPLE_PATIENT, {{1, kMeasured}, {3, kWaiting}, {4, kWaiting}}, true, 1, 0},
      {"a control's test measured, one held for its adjustment",
       globals::SAMPLE_CONTROL, {{1, kMeasured}, {5, globals::STATUS_HELD}, {3, kWaiting}}, true, 2, 0},
      {"a test's replicates measured in part", globals::SAMPLE_PATIENT, {{1, kMeasured}, {1, kWaiting}, {3, kWaiting}}, false, 3, 2},
      {"an adjustor measured in part", globals::SAMPLE_ADJUSTOR, {{5, kMeasured}, {5, kWaiting}}, false, 2, 1},
      {"every row measured", globals::SAMPLE_PATIENT, {{1, kMeasured}, {3, kMeasured}}, false, 2, 0},
      {"a measured row whose test is not known", globals::SAMPLE_PATIENT, {{0, globals::STATUS_NO_REAGENT}, {3, kWaiting}}, false, 2, 1},
  };
  std::vector<int32_t> samples;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int32_t sample = db.addSample(cases[i].type, globals::STATUS_IN_PROCESS, static_cast<int16_t>(20 + i),
                                        QStringLiteral("ACC-%1").arg(i));
    db.execute(QStringLiteral("UPDATE Samples SET Sam_SeqNum = ? WHERE Sam_ID = ?"), {static_cast<int>(i + 1), sample});
    for (const Row& row : cases[i].rows) db.addResult(sample, row.kit, row.status);
    samples.push_back(sample);
  }
  const std::vector<StoppedRun::Closed> ended = StoppedRun::closeInterrupted(db.main());
  ASSERT_EQ(ended.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const StoppedRun::Closed& closed = ended[i];
    ASSERT_EQ(closed.sampleId, samples[i]);
    EXPECT_EQ(closed.waitsAgain, c.waitsAgain);
    EXPECT_EQ(closed.measuredBefore, c.waitsAgain ? c.kept : 0);
    EXPECT_EQ(closed.resultsInterrupted, c.interrupted);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Sam_Status * 1000 + Sam_SeqNum FROM Samples WHERE Sam_ID = ?"), {samples[i]}).toInt(),
              c.waitsAgain ? globals::STATUS_PENDING : globals::STATUS_FINISHED * 1000 + static_cast<int>(i + 1));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID = ?"), {samples[i]}).toInt(), c.kept);
    // What was measured stays as it was.
    int measured = 0;
    for (const Row& row : c.rows) measured += row.status != kWaiting ? 1 : 0;
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID = ? AND Res_Status <> ? AND Res_Status <> ?"),
                        {samples[i], kWaiting, static_cast<int>(globals::STATUS_INTERRUPTED)})
                  .toInt(),
              measured);
  }
}

}  // namespace
}  // namespace frontdesk::testing
