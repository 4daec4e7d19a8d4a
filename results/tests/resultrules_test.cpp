// The decision tables of the result road: status rise, control byte, dilution, kit severity.
#include "results/controlbytedecoder.h"
#include "results/dilutionrule.h"
#include "results/reagentseverityrule.h"
#include "results/resultstatusrule.h"

#include <gtest/gtest.h>

using namespace reckoner;

TEST(ResultStatusRule, StatusOnlyRisesExceptTheStepBackFromWaiting) {
  struct Case {
    int32_t current, requested, temperature;
    bool changes;
    int32_t stored;
    bool writesAdjustment;
  };
  const Case cases[] = {
      {2, 1, 0, true, 1, false},    // back from waiting for an adjustment
      {2, 1, 5, true, 1, false},    // the step back ignores the temperature
      {3, 1, 0, false, 3, false},   // held: no step down
      {1, 20, 5, true, 33, true},   // finished with a dose on a warm tube
      {1, 29, 1, true, 33, true},
      {1, 31, 5, true, 31, true},   // 30 and above keep their meaning
      {1, 20, 0, true, 20, true},
      {1, 42, 5, true, 42, true},
      {40, 20, 0, false, 40, false},
      {20, 20, 0, false, 20, false},
      {0, 1, 0, true, 1, true},
  };
  for (const Case& c : cases) {
    const auto d = ResultStatusRule::decide(c.current, c.requested, c.temperature);
    EXPECT_EQ(d.changes, c.changes) << c.current << "->" << c.requested;
    EXPECT_EQ(d.stored, c.stored) << c.current << "->" << c.requested;
    EXPECT_EQ(d.writesAdjustment, c.writesAdjustment) << c.current << "->" << c.requested;
  }
}

TEST(ControlByteDecoder, MeasuredBytesCarryTheDilutionInBitsFourToSix) {
  struct Case {
    int16_t byte;
    bool measured;
    int32_t diluent, error;
  };
  const Case cases[] = {
      {0, true, 255, 0},   {16, true, 254, 0},  {24, true, 254, 0},  // bit 3 does not shift the index
      {8, true, 255, 0},   {40, true, 253, 0},  {112, true, 248, 0}, {127, true, 248, 0},
      {237, false, 0, 49}, {243, false, 0, 48}, {244, false, 0, 44}, {245, false, 0, 60},
      {246, false, 0, 43}, {247, false, 0, 41}, {248, false, 0, 63}, {249, false, 0, 47},
      {250, false, 0, 45}, {251, false, 0, 46}, {252, false, 0, 62},
      {128, false, 0, 0},  {200, false, 0, 0},  {253, false, 0, 0},  // no meaning: dropped
  };
  for (const Case& c : cases) {
    const auto info = ControlByteDecoder::CheckControlByte(c.byte);
    EXPECT_EQ(info.Measured, c.measured) << c.byte;
    EXPECT_EQ(info.DiluentFactorID, c.diluent) << c.byte;
    EXPECT_EQ(info.ErrorStatus, c.error) << c.byte;
  }
}

TEST(DilutionRule, TotalByTypeRequirementAndOnLineFactor) {
  struct Case {
    int32_t type, requirement;
    bool diluteControl;
    double manual, onLine, total;
    int32_t status;
  };
  const Case cases[] = {
      {1, 2, false, 2.0, 5.0, 10.0, 0},  {1, 2, false, 2.0, 0.0, 2.0, 0},
      {1, 1, false, 2.0, 5.0, 2.0, 0},   {1, 1, false, 2.0, 0.0, 0.0, 61},
      {1, 0, false, 2.0, 5.0, 0.0, 60},  {1, 0, false, 3.0, 0.0, 3.0, 0},
      {1, 7, false, 3.0, 5.0, 3.0, 0},
      {2, 0, true, 1.0, 4.0, 0.0, 60},   {2, 1, false, 1.0, 4.0, 0.0, 60},
      {2, 2, false, 1.5, 0.0, 1.5, 0},   {2, 1, true, 1.0, 0.0, 0.0, 61},
      {2, 1, true, 1.5, 4.0, 1.5, 0},    {2, 2, true, 1.5, 4.0, 6.0, 0},
      {2, 3, false, 1.5, 4.0, 1.5, 0},
      {3, 2, true, 2.0, 0.0, 1.0, 0},    {3, 2, true, 2.0, 4.0, 0.0, 60},
      {4, 2, true, 2.0, 0.0, 2.0, 0},    {4, 0, true, 2.0, 4.0, 0.0, 60},
      {9, 0, false, 2.0, 4.0, 2.0, 0},
  };
  for (const Case& c : cases) {
    const auto r = DilutionRule::total(c.type, c.requirement, c.diluteControl, c.manual, c.onLine);
    EXPECT_EQ(r.Status, c.status) << c.type << "/" << c.requirement;
    if (c.status == 0) {
      EXPECT_DOUBLE_EQ(r.TotalDilution, c.total) << c.type << "/" << c.requirement;
    }
  }
}

TEST(ReagentSeverityRule, SeverityByAdjustmentStateDueDateAndExpiry) {
  const double now = 45000.5;
  struct Case {
    int32_t status;
    double calibrated;
    int16_t frequency;
    double expiry;
    int32_t severity;
    int32_t resultStatus;
    bool followedByEarlierStamp = false;
  };
  const Case cases[] = {
      {10, 44990.5, 30, 46000.0, 10, 20},
      {10, 44970.5, 30, 46000.0, 10, 20},  // due exactly now: not overdue
      {10, 44970.0, 30, 46000.0, 10, 20},  // the last day of the frequency, later in the day: still valid
      {10, 44969.9, 30, 46000.0, 15, 32},  // the day after the last: overdue
      {10, 45365.5, 30, 46000.0, 15, 32},  // dated a year ahead: its age is unknown
      {10, 45001.0, 30, 46000.0, 15, 32},  // dated tomorrow
      {10, 45000.9, 30, 46000.0, 15, 32},  // later today: made by a clock ahead of this one
      {10, 44990.5, 30, 46000.0, 15, 32, true},  // a row made after it stamped before it
      {10, 44900.0, 30, 44999.0, 13, 31},  // expired and overdue: expiry wins
      {10, 44990.5, 30, 45000.0, 10, 20},  // on the kit's expiry day: usable through the whole day
      {0, 44000.0, 30, 46000.0, 14, 30},
      {0, 44000.0, 30, 44000.0, 13, 31},
      {2, 44990.5, 30, 46000.0, 16, 40},
      {3, 44990.5, 30, 46000.0, 17, 40},
      {1, 44990.5, 30, 46000.0, 18, 40},
      {4, 44990.5, 30, 46000.0, 18, 40},
      {4, 44990.5, 30, 44999.0, 13, 31},
  };
  const auto decide = [&](int32_t status, double calibrated, int16_t frequency, double expiry, bool followed) {
    const strongbox::AdjustmentValidity::Adjustment adjustment{8, 1, status, calibrated, calibrated, {}, {}};
    return ReagentSeverityRule::decide({adjustment, followed, frequency, expiry, now, std::nullopt});
  };
  for (const Case& c : cases) {
    const auto out = decide(c.status, c.calibrated, c.frequency, c.expiry, c.followedByEarlierStamp);
    EXPECT_EQ(out.severity, c.severity) << c.status << " " << c.calibrated;
    EXPECT_EQ(ReagentSeverityRule::resultStatusFor(out.severity), c.resultStatus);
  }
  const auto never = decide(0, 44000.0, 30, 46000.0, false);
  EXPECT_EQ(never.calibrationDate, 0.0);
  EXPECT_EQ(never.nextDueDate, now);
  const auto valid = decide(10, 44990.25, 30, 46000.0, false);
  EXPECT_EQ(valid.nextDueDate, 45021.0 - 1.0 / 86400);  // the last second of the frequency's last day
  EXPECT_EQ(ReagentSeverityRule::resultStatusFor(0), 40);
}

// A result is judged at its analysis: one analysed while its adjustment ran (begun before, ended after)
// is a result held for it; one analysed before the adjustment began met a clock that was wrong.
// A result held while its kit's adjustment ran is calculated later: its kit is judged at its analysis.
TEST(ReagentSeverityRule, TheKitsExpiryIsJudgedAtTheAnalysisNotAtTheCalculation) {
  const strongbox::AdjustmentValidity::Adjustment adjustment{8, 1, 10, 44990.5, 44990.5, std::nullopt, std::nullopt};
  const struct {
    const char* name;
    double analysed, calculated;
    int32_t severity;
  } cases[] = {{"analysed at 23:59 of the expiry day, calculated the next day", 45000.0 + 1439.0 / 1440, 45001.2, 10},
               {"analysed at 00:05 of the day after, calculated at once", 45001.0 + 5.0 / 1440, 45001.0 + 6.0 / 1440, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReagentSeverityRule::decide({adjustment, false, 30, 45000.0, c.calculated, c.analysed}).severity, c.severity);
  }
}

TEST(ReagentSeverityRule, AtTheAnalysisAnAdjustmentBegunBeforeItCountsAndOneBegunAfterItIsOfUnknownAge) {
  const double analysed = 45000.5;
  const struct {
    const char* name;
    double created, stamped;
    int32_t severity;
    bool ageUnknown;
  } cases[] = {{"begun and ended before", 45000.2, 45000.3, 10, false},
               {"begun before, ended after: held while it ran", 45000.4, 45001.1, 10, false},
               {"begun after", 45000.6, 45000.7, 15, true},
               {"begun and ended days later", 45005.4, 45005.5, 15, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const strongbox::AdjustmentValidity::Adjustment adjustment{8, 1, 10, c.stamped, c.created, {}, {}};
    const auto out = ReagentSeverityRule::decide({adjustment, false, 14, 46000.0, analysed + 1, analysed});
    EXPECT_EQ(out.severity, c.severity);
    EXPECT_EQ(out.ageUnknown, c.ageUnknown);
  }
}
