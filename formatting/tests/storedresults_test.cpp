// A table of stored results, one case per status class, flag, info code and limit, each formatted by
// a formatter on the fixture's databases: the text, units, flags and review mark a user sees.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "formatting/resultformatwrapper.h"
#include "formatting/tests/formattertestdatabase.h"
#include "globals/varenluxglobals.h"
#include "platform/core/textserver.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

using namespace typesetter;
using namespace typesetter::testsupport;

namespace {

// What a user sees for one stored result: the formatted text, its units, the comma-joined flag
// codes and the review mark, each compared with what the formatter reports after the call.
struct Shown {
  QString text;
  QString units;
  QString flags;  // ConcatenateFlags
  bool inReviewRange;
};

// One table row: a label for failure messages, a function that edits the fixture's default
// StoredResult, and the expected outcome; a case that passes true after the expected outcome asks
// for the qualitative form only.
struct Case {
  const char* what;
  std::function<void(StoredResult&)> stored;
  Shown expected;
  bool qualitativeOnly = false;
  // Rows beside the result (a control level link); gets the result's id.
  std::function<void(FormatterTestDatabase&, int32_t)> beside = {};
};

// Each TEST_F gets a fresh fixture and so a fresh database; configuration set in one test does not
// reach another.
class StoredResults : public ::testing::Test {
 protected:
  // One formatter serves every case and both read paths in order, so each FormatResult call must
  // reset what Units, ConcatenateFlags and InReviewRange report; any state left over from the
  // previous case would fail the next expectation.
  void check(const std::vector<Case>& cases) {
    ResultFormatWrapper formatter;
    // The formatter needs its text server before the first FormatResult; English makes the
    // expected words such as "Not reportable" hold.
    formatter.Init(std::make_shared<platform::TextServer>(globals::ENGLISH));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      StoredResult row;
      // The row starts from the fixture's defaults and the case changes only what it names; asIs
      // leaves them, and the "finished (20)" case shows they format as 2.50 mIU/L with no flags.
      c.stored(row);
      const int32_t id = db.store(row);
      // The hook runs after the store because the rows it adds point at the new result's id.
      if (c.beside) c.beside(db, id);
      // Looked up by the formatter, and given the columns a caller read in its own query.
      for (const bool columnsGiven : {false, true}) {
        SCOPED_TRACE(columnsGiven ? "columns given" : "looked up");
        // Both overloads must give the same outcome: the first reads the result by id, the second
        // takes the columns a caller's own query already read, in ResultColumns order.
        EXPECT_EQ(columnsGiven ? formatter.FormatResult(id, columnsOf(id), c.qualitativeOnly)
                               : formatter.FormatResult(id, c.qualitativeOnly),
                  c.expected.text);
        // These accessors hold no argument, so they report what the last FormatResult call left.
        EXPECT_EQ(formatter.Units(), c.expected.units);
        EXPECT_EQ(formatter.ConcatenateFlags(), c.expected.flags);
        EXPECT_EQ(formatter.InReviewRange(), c.expected.inReviewRange);
      }
    }
  }
  // The result's ResultColumns as a query of all results reads them.
  QVariantList columnsOf(int32_t id) {
    // The column list comes from the formatter itself, so the test reads exactly the columns, in
    // the order, that FormatResult(id, columns, ...) expects; the parameter index below is
    // 1-based.
    platform::db::Statement query(db.main().handle(), QStringLiteral("SELECT ") + ResultFormatWrapper::ResultColumns() +
                                                          QStringLiteral(" FROM Results WHERE Res_ID = ?"));
    query.bind(1, id);
    QVariantList columns;
    // With no matching row the list stays empty.
    if (query.step())
      for (int column = 0; column < query.columnCount(); ++column) columns << query.value(column);
    return columns;
  }

  FormatterTestDatabase db;
};

// The units expected for every case that keeps the default kit.
const QString kTsh = QStringLiteral("mIU/L");
const QString kNotReportable = QStringLiteral("Not reportable");

void asIs(StoredResult&) {}

}  // namespace

// Status ranges as the cases show them: 0, 2 and 19 give empty text and no review mark; 20 to 39
// show the value, 30 to 33 adding their flags; 40, 42 and 63 read "Not reportable". A missing kit
// row, a test without a normal range and an unknown formula also read "Not reportable"; only the
// last keeps its units.
TEST_F(StoredResults, StatusClasses) {
  check({
      {"pending (0)", [](auto& r) { r.status = 0; }, {"", "", "", false}},
      {"waiting for an adjustment (2)", [](auto& r) { r.status = 2; }, {"", "", "", false}},
      {"last unfinished status (19)", [](auto& r) { r.status = 19; }, {"", "", "", false}},
      {"finished (20)", asIs, {"2.50", kTsh, "", true}},
      {"kit never adjusted (30): its adjustment is the added one",
       [](auto& r) { r.status = 30; r.adjustment = 3; }, {"2.50", kTsh, "ADJ", true}},
      {"kit expired (31)", [](auto& r) { r.status = 31; r.kit = 6; r.adjustment = 2; },
       {"2.50", kTsh, "ADJ,EXP", true}},
      {"adjustment overdue (32): 22 days after a 14-day adjustment",
       [](auto& r) { r.status = 32; r.analysed = kAdjustedOn + 22; }, {"2.50", kTsh, "ADJ", true}},
      {"temperature condition (33)", [](auto& r) { r.status = 33; r.temperature = 3; },
       {"2.50", kTsh, "TMP", true}},
      {"last finished status with a dose (39)", [](auto& r) { r.status = 39; }, {"2.50", kTsh, "", true}},
      {"no usable adjustment (40)", [](auto& r) { r.status = 40; }, {kNotReportable, "", "", false}},
      {"count too low (42)", [](auto& r) { r.status = 42; r.dose = 0.0; }, {kNotReportable, "", "", false}},
      {"no dilution cup (63)", [](auto& r) { r.status = 63; }, {kNotReportable, "", "", false}},
      {"result of a kit that has no row", [](auto& r) { r.kit = 999; }, {kNotReportable, "", "", false}},
      {"result of a test without a normal range", [](auto& r) { r.kit = 12; }, {kNotReportable, "", "", false}},
      {"the engine knows no such formula: the units stay", [](auto& r) { r.kit = 11; },
       {kNotReportable, "U/L", "", false}},
  });
}

// Worked numbers: 12.345 shows three significant digits as "12.3"; 4.004 rounds to "4.00" before
// it is compared, so it counts as inside a range ending at 4.00. The assay limits scale with the
// dilution: 250 at dilution 10 is below 10 × 100 and shows "250" without REVHIGH, while 1500 reads
// ">1000". Dilution 2.5 counts as 2, so 210 exceeds 200; dilution 0 counts as 1.
TEST_F(StoredResults, ValuesLimitsDilutionAndReportingFactor) {
  check({
      {"inside the normal range", asIs, {"2.50", kTsh, "", true}},
      {"three significant digits", [](auto& r) { r.dose = 12.345; }, {"12.3", kTsh, "HI", true}},
      {"below the normal range", [](auto& r) { r.dose = 0.2; }, {"0.200", kTsh, "LOW", true}},
      {"on the normal range's top", [](auto& r) { r.dose = 4.0; }, {"4.00", kTsh, "", true}},
      {"rounding decides: 4.004 reads 4.00, inside", [](auto& r) { r.dose = 4.004; }, {"4.00", kTsh, "", true}},
      {"below the assay minimum", [](auto& r) { r.dose = 0.004; }, {"<0.0100", kTsh, "LOW,REVLOW", true}},
      {"above the assay maximum", [](auto& r) { r.dose = 250.0; }, {">100", kTsh, "HI,REVHIGH", true}},
      {"diluted 10: 250 is measured", [](auto& r) { r.dose = 250.0; r.dilution = 10.0; }, {"250", kTsh, "HI", true}},
      {"diluted 10: above 1000", [](auto& r) { r.dose = 1500.0; r.dilution = 10.0; },
       {">1000", kTsh, "HI,REVHIGH", true}},
      {"dilution 2.5 counts as 2 (halves to even)", [](auto& r) { r.dose = 210.0; r.dilution = 2.5; },
       {">200", kTsh, "HI,REVHIGH", true}},
      {"dilution 0 counts as 1", [](auto& r) { r.dose = 150.0; r.dilution = 0.0; },
       {">100", kTsh, "HI,REVHIGH", true}},
      {"no dose stored", [](auto& r) { r.dose = -999.0; }, {"Not available", "", "", true}},
      {"reporting factor 10", [](auto& r) { r.kit = 7; r.dose = 2.5; r.adjustment = 13; },
       {"25.0", "IU/L", "", true}},
      {"reporting factor 10 on the limit shown", [](auto& r) { r.kit = 7; r.dose = 0.5; r.adjustment = 13; },
       {"<10.0", "IU/L", "REVLOW", true}},
  });
}

// Flags 0, 1 and 2 give Negative, Positive and Indeterminate; 255 gives Invalid with ERR. A
// quantitative kit carrying a flag shows its value with POS, or "Positive" without units when only
// the qualitative form is asked for.
TEST_F(StoredResults, QualitativeResultsAndInfoCodes) {
  // Builds a result on kit 8 with no dose (-999) and the given flag.
  const auto hbsag = [](int32_t flag) {
    return [flag](StoredResult& r) { r.kit = 8; r.dose = -999.0; r.flag = flag; };
  };
  check({
      {"info 4: negative", hbsag(0), {"Negative", "", "NEG", true}},
      {"info 5: positive", hbsag(1), {"Positive", "", "POS", true}},
      {"info 6: indeterminate", hbsag(2), {"Indeterminate", "", "IND", true}},
      {"info 1: no flag stored", hbsag(255), {"Invalid", "", "ERR", true}},
      {"info 4 on an expired kit adds EXP",
       [](auto& r) { r.kit = 9; r.dose = -999.0; r.flag = 0; }, {"Negative", "", "NEG,EXP", true}},
      {"info 2: an index formula diluted, no EXP although the kit expired",
       [](auto& r) { r.kit = 10; r.dose = 1.4; r.flag = 1; r.dilution = 5.0; },
       {kNotReportable, "", "ERR,POS", true}},
      {"info 3: no dose", [](auto& r) { r.dose = -999.0; }, {"Not available", "", "", true}},
      {"a value with its cut-off flag", [](auto& r) { r.kit = 7; r.flag = 1; r.adjustment = 13; },
       {"25.0", "IU/L", "POS", true}},
      {"the same, qualitative only", [](auto& r) { r.kit = 7; r.flag = 1; r.adjustment = 13; },
       {"Positive", "", "POS", true}, true},
      {"qualitative only is ignored by a quantitative test", asIs, {"2.50", kTsh, "", true}, true},
  });
}

TEST_F(StoredResults, QCStateAndControlLevels) {
  // A control (type 2) result with the given dose and QC state.
  const auto control = [](double dose, int32_t inControl) {
    return [dose, inControl](StoredResult& r) { r.type = 2; r.dose = dose; r.inControl = inControl; };
  };
  // Links the result to control level 1, so its dose is compared with that level's limits.
  const auto level1 = [](FormatterTestDatabase& db, int32_t id) { db.linkLevel(id, 1); };  // 0.38 to 0.62
  // The level decides a control's flag: 0.7 outside gives OUT and no QC flag, and 0.62 on the
  // limit counts as inside. Without a level link, with a Null link, or with a link to a missing
  // row, no OUT appears. Patients get QC for state 1 and QCNE for state 2, and adjustors (type 3)
  // never get a QC flag.
  check({
      {"patient, QC failed", [](auto& r) { r.inControl = 1; }, {"2.50", kTsh, "QC", true}},
      {"patient, QC not evaluated", [](auto& r) { r.inControl = 2; }, {"2.50", kTsh, "QCNE", true}},
      {"patient, another QC state", [](auto& r) { r.inControl = 3; }, {"2.50", kTsh, "", true}},
      {"verifier, QC not evaluated", [](auto& r) { r.type = 4; r.inControl = 2; }, {"2.50", kTsh, "QCNE", true}},
      {"adjustor, QC failed: never a QC flag", [](auto& r) { r.type = 3; r.inControl = 1; },
       {"2.50", kTsh, "", true}},
      {"control inside its level", control(0.5, 0), {"0.500", kTsh, "", true}, false, level1},
      {"control outside its level, QC failed: OUT only", control(0.7, 1), {"0.700", kTsh, "OUT", true}, false,
       level1},
      {"control on its level's limit", control(0.62, 0), {"0.620", kTsh, "", true}, false, level1},
      {"control without a level row", control(0.7, 0), {"0.700", kTsh, "", true}},
      {"control whose level link is Null", control(0.7, 0), {"0.700", kTsh, "", true}, false,
       [](FormatterTestDatabase& db, int32_t id) { db.linkLevel(id, null()); }},
      {"control whose level row is missing", control(0.7, 0), {"0.700", kTsh, "", true}, false,
       [](FormatterTestDatabase& db, int32_t id) { db.linkLevel(id, 99); }},
  });
}

TEST_F(StoredResults, KitExpiryAndAdjustmentDates) {
  // Dates are day counts whose fraction is the time of day, so adding 86399/86400 gives 23:59:59
  // on the expiry day.
  const double lastSecond = kTshKitExpiry + 86399.0 / 86400.0;
  // The expiry day counts whole: only the next day gives EXP. The adjustment frequency is
  // inclusive: 14 days after the adjustment is still fine and 15 days gives ADJ. An analysis
  // stamped before its adjustment gives HADJ. A stored status 32 gives ADJ even within the
  // frequency.
  check({
      {"analysed on the last second of the expiry day: not expired",
       [=](auto& r) { r.analysed = lastSecond; r.adjustment = 0; }, {"2.50", kTsh, "ADJ", true}},
      {"analysed a second later: expired",
       [=](auto& r) { r.analysed = kTshKitExpiry + 1.0; r.adjustment = 0; }, {"2.50", kTsh, "ADJ,EXP", true}},
      {"never analysed (0): judged at its creation, after the kit expired",
       [](auto& r) { r.analysed = 0.0; r.kit = 6; r.created = 45750.0; r.adjustment = 2; },
       {"2.50", kTsh, "ADJ,EXP", true}},
      {"a kit without an expiry date has not expired", [](auto& r) { r.kit = 13; }, {"2.50", kTsh, "", true}},
      {"adjusted exactly 14 days before", [](auto& r) { r.analysed = kAdjustedOn + 14; }, {"2.50", kTsh, "", true}},
      {"adjusted 15 days before", [](auto& r) { r.analysed = kAdjustedOn + 15; }, {"2.50", kTsh, "ADJ", true}},
      {"adjusted earlier on the day of the analysis", [](auto& r) { r.analysed = kAdjustedOn + 0.01; },
       {"2.50", kTsh, "", true}},
      {"adjusted after the analysis", [](auto& r) { r.analysed = kAdjustedOn - 0.01; }, {"2.50", kTsh, "HADJ", true}},
      // Summer time's repeated hour: the local stamps put the analysis before the adjustment's end, the
      // moments kept beside them 30 minutes after it. The moments hold.
      {"stamped before the adjustment ended, analysed 30 minutes after it by the moments",
       [](auto& r) { r.analysed = kAdjustedOn - 0.01; }, {"2.50", kTsh, "", true}, false,
       [](FormatterTestDatabase& db, int32_t id) {
         // Moves the result's stored moment to 1800 seconds after the moment of adjustment history
         // 8, while its local stamp stays before the adjustment.
         db.execute(QStringLiteral("UPDATE ResultMoments SET RM_AnalyzedUTC = (SELECT AM_CalibratedUTC + 1800 FROM "
                                   "AdjustmentMoments WHERE AM_AdjustmentHistoriesID = 8) WHERE RM_ResultsID = ?"),
                    {id});
         // Proves the UPDATE reached a row; otherwise the missing HADJ could come from something
         // other than the moments. A failed ASSERT here returns only from the lambda, but the
         // failure is still recorded.
         ASSERT_FALSE(db.scalar(QStringLiteral("SELECT RM_AnalyzedUTC FROM ResultMoments WHERE RM_ResultsID = ?"), {id})
                          .isNull());
       }},
      {"stored as adjustment overdue, its adjustment dated after the analysis: ADJ as every overdue result",
       [](auto& r) { r.status = 32; r.analysed = kAdjustedOn - 0.01; }, {"2.50", kTsh, "ADJ,HADJ", true}},
      {"stored as adjustment overdue within the frequency's days", [](auto& r) { r.status = 32; r.analysed = kAdjustedOn + 1; },
       {"2.50", kTsh, "ADJ", true}},
      {"expired kit and adjustment after the analysis, below the range",
       [](auto& r) { r.kit = 6; r.dose = 0.004; r.analysed = 45800.0; },
       {"<0.0100", kTsh, "LOW,REVLOW,EXP,HADJ", true}},
      {"no adjustment id", [](auto& r) { r.adjustment = null(); }, {"2.50", kTsh, "ADJ", true}},
      {"adjustment id without a row", [](auto& r) { r.adjustment = 99; }, {"2.50", kTsh, "ADJ", true}},
  });
}

// Faults the formatter mends: a Null analysis time does not stop formatting; a Null kit expiry is not
// "expired".
TEST_F(StoredResults, NullDatesAreFormattedNotRaised) {
  // A Null analysis time falls back to the creation time: created before the adjustment gives
  // HADJ, 30 days after gives ADJ. With both times Null, ADJ is shown.
  check({
      {"Null analysis time with an accepted adjustment: judged at its creation",
       [](auto& r) { r.analysed = null(); }, {"2.50", kTsh, "", true}},
      {"Null analysis time, created before its adjustment", [](auto& r) { r.analysed = null(); r.created = kAdjustedOn - 0.01; },
       {"2.50", kTsh, "HADJ", true}},
      {"Null analysis time, created long after its adjustment",
       [](auto& r) { r.analysed = null(); r.created = kAdjustedOn + 30; }, {"2.50", kTsh, "ADJ", true}},
      {"Null analysis and creation times: nothing to judge the adjustment by",
       [](auto& r) { r.analysed = null(); r.created = null(); }, {"2.50", kTsh, "ADJ", true}},
      {"Null kit expiry", [](auto& r) { r.kit = 13; }, {"2.50", kTsh, "", true}},
  });
}

TEST_F(StoredResults, EuropeanDecimals) {
  // The decimal setting changes only the separator: the limit reads "<0,0100". 1234 at dilution 20
  // still rounds to three digits as "1230", with no group sign, and gets no REVHIGH since it is
  // below 20 × 100.
  db.setConfiguration(QStringLiteral("IC_DecimalFormat"), globals::EUROPEAN_DECIMAL);
  check({
      {"a value", asIs, {"2,50", kTsh, "", true}},
      {"a limit", [](auto& r) { r.dose = 0.004; }, {"<0,0100", kTsh, "LOW,REVLOW", true}},
      {"a large value has no group sign", [](auto& r) { r.dose = 1234.0; r.dilution = 20.0; },
       {"1230", kTsh, "HI", true}},
  });
}

// The kit expiry is worked on the calendar: no date or time format changes which kit has expired.
TEST_F(StoredResults, DateAndTimeSettingsDoNotChangeTheExpiry) {
  // Six setting pairs run on the same database; every call to check stores new rows, so earlier
  // iterations cannot alter a later case.
  for (int dateFormat : {globals::US_DATE, globals::EUROPEAN_DATE, globals::ISO_DATE}) {
    for (int timeFormat : {globals::STANDARD_TIME, globals::MILITARY_TIME}) {
      SCOPED_TRACE(testing::Message() << "date format " << dateFormat << ", time format " << timeFormat);
      db.setConfiguration(QStringLiteral("IC_DateFormat"), dateFormat);
      db.setConfiguration(QStringLiteral("IC_TimeFormat"), timeFormat);
      // Kit 6 expires on day 45747: 45748.0 gives EXP and 23:59:59 on day 45747 does not, under
      // every format.
      check({
          {"analysed the day after its expiry day", [](auto& r) { r.kit = 6; r.analysed = 45748.0; r.adjustment = 0; },
           {"2.50", kTsh, "ADJ,EXP", true}},
          {"analysed on its expiry day at 23:59:59",
           [](auto& r) { r.kit = 6; r.analysed = 45747.0 + 86399.0 / 86400.0; r.adjustment = 0; },
           {"2.50", kTsh, "ADJ", true}},
          {"analysed at noon of its expiry day",
           [](auto& r) { r.analysed = 46295.5; r.kit = 1; r.adjustment = 0; }, {"2.50", kTsh, "ADJ", true}},
      });
    }
  }
}
