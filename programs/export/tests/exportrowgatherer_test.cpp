// Export rows gathered from a database: range, kind, test, sort order, the 17 columns, and the row
// steps that cannot be done.
#include "programs/export/exportrowgatherer.h"

#include "collaborators/review/adjsamprrcollab.h"
#include "collaborators/review/ctlsamprrcollab.h"
#include "collaborators/review/patsamprrcollab.h"
#include "collaborators/review/resrrcollab.h"
#include "collaborators/review/verfsamprrcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "formatting/resultformatwrapper.h"
#include "programs/export/exportrowrules.h"
#include "programs/export/tests/exportfixture.h"
#include "programs/export/tests/fakeresultformatter.h"
#include "collaborators/review/samplereviewcollab.h"
#include "database/datamembercatalogue.h"
#include "schema/testing/queryplansteps.h"

namespace outfeed::testing {
namespace {


class ExportRowGathererTest : public ExportFixture {
 protected:
  // Shared by every FakeResultFormatter made here. answers, keyed by result id, give the formatted
  // text, the flags, the unit and whether the value is in review range; failures, keyed by result
  // id, make that result's formatting fail with the given number.
  std::shared_ptr<FakeResultFormatter::Script> script = std::make_shared<FakeResultFormatter::Script>();

  // Each call builds a new gatherer on the shared script and ignores GetSampleRecords' answer.
  // Passing sort = false keeps the gathering order, which is what the one-query comparison below
  // needs.
  ExportList gather(const ExportSelection& selection, bool sort = true) {
    ExportRowGatherer gatherer(std::make_unique<FakeResultFormatter>(script));
    ExportList list;
    gatherer.GetSampleRecords(selection, list);
    if (sort) list.Sort(SortColumnFor(selection.nSortBy));
    return list;
  }
  // Collects one column's text from every row, in list order.
  static QStringList column(const ExportList& list, int column) {
    QStringList texts;
    for (const ExportRow& row : list.Rows()) texts << row[column];
    return texts;
  }
  // A day of samples: two patients on the 14th, one on the 13th, a control, an adjustor and a
  // verifier on the 14th.
  void aDayOfSamples() {
    // patient takes last name, first name, cup, accession and creation time, and returns the
    // sample id that result attaches results to; kit 1 is TSH and kit 2 is FT4.
    const int smith = patient(QStringLiteral("Smith"), QStringLiteral("Ann"), 3, QStringLiteral("P-300"), at(14, 8));
    result(smith, 1, 1.5, 1000, at(14, 10, 5));   // TSH
    result(smith, 2, 12.5, 2000, at(14, 10, 1));  // FT4, analysed first
    const int brown = patient(QStringLiteral("Brown"), QStringLiteral("Bob"), 4, QStringLiteral("P-100"), at(14, 8, 30));
    result(brown, 1, 2.5, 1100, at(14, 10, 3));
    const int early = patient(QStringLiteral("Early"), QStringLiteral("Eve"), 5, QStringLiteral("P-200"), at(13, 8));
    result(early, 1, 3.5, 1200, at(13, 10));
    // The adjustor and the verifier come out under the fixed names ZZCALIBRATOR and ZZVERIFIER,
    // and the control under controlName().
    result(control(31, at(14, 7)), 1, 8.1, 352000, at(14, 9, 10));
    result(adjustor(51, at(14, 6)), 1, 0, 4301, at(14, 9, 0));
    result(verifier(40, QStringLiteral("V-40"), at(14, 7, 30)), 1, 3.02, 141000, at(14, 9, 20));
  }
};

// A selection holds start, end, kind, test tag, test name and sort. Start and end of 0 put no
// bound on the dates; kind 0 takes all kinds, and 1 to 4 take patients, adjustors, controls and
// verifiers. Sort -1 orders by analysis time, so on the 14th the order is adjustor 9:00, control
// 9:10, verifier 9:20, Smith 10:01, Brown 10:03, Smith 10:05.
TEST_F(ExportRowGathererTest, RowsFollowTheRangeTheKindAndTheTest) {
  aDayOfSamples();
  const QString ctl = controlName();
  const struct {
    const char* name;
    ExportSelection selection;
    QStringList names;  // column 3, sorted by analysis time
  } cases[] = {
      {"all kinds, all dates", {0, 0, 0, 0, {}, -1},
       {"Early, Eve", "ZZCALIBRATOR", ctl, "ZZVERIFIER", "Smith, Ann", "Brown, Bob", "Smith, Ann"}},
      {"all kinds on the 14th", {at(14, 0), at(14, 23, 59), 0, 0, {}, -1},
       {"ZZCALIBRATOR", ctl, "ZZVERIFIER", "Smith, Ann", "Brown, Bob", "Smith, Ann"}},
      {"patients on the 13th", {at(13, 0), at(13, 23, 59), 1, 0, {}, -1}, {"Early, Eve"}},
      {"adjustors", {0, 0, 2, 0, {}, -1}, {"ZZCALIBRATOR"}},
      {"controls", {0, 0, 3, 0, {}, -1}, {ctl}},
      {"verifiers", {0, 0, 4, 0, {}, -1}, {"ZZVERIFIER"}},
      {"patients with FT4", {0, 0, 1, 2, QStringLiteral("FT4"), -1}, {"Smith, Ann"}},
      {"all kinds with TSH", {at(14, 0), at(14, 23, 59), 0, 1, QStringLiteral("TSH"), -1},
       {"ZZCALIBRATOR", ctl, "ZZVERIFIER", "Brown, Bob", "Smith, Ann"}},
      {"a range without samples", {at(1, 0), at(1, 23), 0, 0, {}, -1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRowGatherer gatherer(std::make_unique<FakeResultFormatter>(script));
    ExportList list;
    // GetSampleRecords must answer true exactly when it gathered at least one row, which is false
    // for the range without samples.
    EXPECT_EQ(gatherer.GetSampleRecords(c.selection, list), !c.names.isEmpty());
    list.Sort(SortColumnFor(c.selection.nSortBy));
    EXPECT_EQ(column(list, COL_NAME), c.names);
  }
}

// Sort 0 and sort 1 give the same accessions here because the name order Brown, Early, Smith
// matches P-100, P-200, P-300. Smith's two rows keep their gathering order, earliest analysed
// first, which puts FT4 (10:01) before TSH (10:05).
TEST_F(ExportRowGathererTest, PatientRowsSortByNameByAccessionOrByAnalysisTime) {
  aDayOfSamples();
  const struct { int sortBy; QStringList accessions; } cases[] = {
      {0, {"P-100", "P-200", "P-300", "P-300"}},   // Brown, Early, Smith (FT4 then TSH, gathering order kept)
      {1, {"P-100", "P-200", "P-300", "P-300"}},
      {-1, {"P-200", "P-300", "P-100", "P-300"}},  // 13th 10:00, 14th 10:01, 10:03, 10:05
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sortBy);
    const ExportList list = gather({0, 0, 1, 0, {}, c.sortBy});
    EXPECT_EQ(column(list, COL_ACC), c.accessions);
  }
  EXPECT_EQ(column(gather({0, 0, 1, 0, {}, 0}), COL_TEST), (QStringList{"TSH", "TSH", "FT4", "TSH"}));
}

// One patient row, compared column by column. The cup 7 is written as "007". The result column
// joins the trimmed text and the flags as fitted, "<0.10-HI,QC" from "HI,QC,EXP", while the flags
// column keeps all three with semicolons. The CPS 12345 fills two columns, and "<" stands alone in
// its own column. bResultRed is set because the script says the value is out of review range.
TEST_F(ExportRowGathererTest, APatientRowFillsAllSeventeenColumns) {
  const int id = patient(QStringLiteral("DOE"), QStringLiteral("JOHN"), 7, QStringLiteral("A1"), at(14, 8));
  // Status 20 is a finished result; the last argument, 2, becomes the dilution column.
  const int res = result(id, 1, 0.1, 12345, at(14, 10, 15), 20, 2);
  script->answers[res] = {QStringLiteral(" <0.10 "), QStringLiteral("HI,QC,EXP"), QStringLiteral(" mIU/L "), false};
  const ExportList list = gather({0, 0, 1, 0, {}, -1});
  ASSERT_EQ(list.Count(), 1);
  const ExportRow& row = list.Rows().front();
  const QStringList expected{"007", "TSH", "A1", "DOE, JOHN", "<0.10-HI,QC", "mIU/L", "2", "12345", "2401",
                             "2026/03/14", "10:15:00", "2026/03/14 10:15:00", "0.10", "12345", "<", "HI;QC;EXP", ""};
  for (int c = 0; c < EXPORT_COLUMN_COUNT; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(row[c], expected[c]);
  }
  EXPECT_TRUE(row.bResultRed);
  EXPECT_FALSE(row.bIncomplete);
}

TEST_F(ExportRowGathererTest, DateAndTimeColumnsFollowEachFormatAcrossDaysAndAMomentRoundingToMidnight) {
  // Results on three days, the last a quarter of a second before midnight (its texts move to the next day).
  const double lastMoment = platform::OleDate::fromParts(2026, 3, 14, 23, 59, 59) + 0.75 / 86400.0;
  const int id = patient(QStringLiteral("Day"), QStringLiteral("Dee"), 2, QStringLiteral("D1"), at(12, 8));
  result(id, 1, 1, 100, at(12, 0, 5));
  result(id, 1, 1, 100, at(13, 12, 0));
  result(id, 1, 1, 100, at(13, 13, 30));
  result(id, 1, 1, 100, lastMoment);
  const struct {
    globals::enumDateFormat date;
    globals::enumTimeFormat time;
    QStringList dates, times;
  } cases[] = {
      {globals::US_DATE, globals::STANDARD_TIME, {"03/12/2026", "03/13/2026", "03/13/2026", "03/15/2026"},
       {"12:05:00 AM", "12:00:00 PM", "01:30:00 PM", "12:00:00 AM"}},
      {globals::EUROPEAN_DATE, globals::MILITARY_TIME, {"12/03/2026", "13/03/2026", "13/03/2026", "15/03/2026"},
       {"00:05:00", "12:00:00", "13:30:00", "00:00:00"}},
      {globals::ISO_DATE, globals::STANDARD_TIME, {"2026/03/12", "2026/03/13", "2026/03/13", "2026/03/15"},
       {"12:05:00 AM", "12:00:00 PM", "01:30:00 PM", "12:00:00 AM"}},
  };
  // The date-time column is the same in every format, year first and on a 24-hour clock, so
  // ordering it as text is ordering it by time.
  const QStringList sortable{"2026/03/12 00:05:00", "2026/03/13 12:00:00", "2026/03/13 13:30:00", "2026/03/15 00:00:00"};
  // One gatherer for all formats: what it keeps of a day must follow a change of format.
  ExportRowGatherer gatherer(std::make_unique<FakeResultFormatter>(script));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date * 10 + c.time);
    // The formats are global settings, changed between calls on the same gatherer.
    Globals().g_enDateFormat = c.date;
    Globals().g_enTimeFormat = c.time;
    ExportList list;
    gatherer.GetSampleRecords({0, 0, 1, 0, {}, -1}, list);
    list.Sort(SortColumnFor(-1));
    EXPECT_EQ(column(list, COL_DATE), c.dates);
    EXPECT_EQ(column(list, COL_TIME), c.times);
    EXPECT_EQ(column(list, COL_DATETIME), sortable);
  }
}

// The adjustor gets cup "051", no accession, no unit and dilution "1" even though 4 was stored.
// The control, made with cup 0, gets an empty cup. The verifier keeps cup "040" and accession
// V-40. Sorted by analysis time, they come out as adjustor (9:00), control (9:10) and verifier
// (9:20).
TEST_F(ExportRowGathererTest, ControlsAdjustorsAndVerifiersHaveTheirOwnNameAccessionUnitAndDilution) {
  const int ctl = result(control(0, at(14, 7)), 1, 8.1, 352000, at(14, 9, 10), 20, 4);
  const int adj = result(adjustor(51, at(14, 6)), 1, 0, 4301, at(14, 9, 0), 20, 4);
  const int ver = result(verifier(40, QStringLiteral("V-40"), at(14, 7, 30)), 1, 3.02, 141000, at(14, 9, 20), 20, 4);
  for (const int res : {ctl, adj, ver}) script->answers[res] = {QStringLiteral("1.00"), {}, QStringLiteral("mIU/L"), true};
  const ExportList list = gather({0, 0, 0, 0, {}, -1});
  ASSERT_EQ(list.Count(), 3);
  const struct { const char* cup; QString acc; QString name; const char* unit; const char* dil; } expected[] = {
      {"051", "", "ZZCALIBRATOR", "", "1"}, {"", "", controlName(), "mIU/L", "4"}, {"040", "V-40", "ZZVERIFIER", "mIU/L", "4"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ExportRow& row = list.Rows()[static_cast<size_t>(i)];
    EXPECT_EQ(row[COL_CUP], QString::fromLatin1(expected[i].cup));
    EXPECT_EQ(row[COL_ACC], expected[i].acc);
    EXPECT_EQ(row[COL_NAME], expected[i].name);
    EXPECT_EQ(row[COL_UNIT], QString::fromLatin1(expected[i].unit));
    EXPECT_EQ(row[COL_DIL], QString::fromLatin1(expected[i].dil));
  }
}

// The formatter's European "1.234,5" loses its grouping point to give "1234,5-HI", while the
// unformatted column is written from the stored 1234.5 with a point.
TEST_F(ExportRowGathererTest, TheEuropeanNumberFormatDropsGroupingPointsAndWritesTheUnformattedResultWithAPoint) {
  Globals().g_enNumberFormat = globals::EUROPEAN_DECIMAL;
  const int res = result(patient(QStringLiteral("Roe"), QStringLiteral("Jan"), 1, QStringLiteral("E1"), at(14, 8)), 1, 1234.5,
                         100, at(14, 10));
  script->answers[res] = {QStringLiteral("1.234,5"), QStringLiteral("HI"), QStringLiteral("mIU/L"), true};
  const ExportRow row = gather({0, 0, 1, 0, {}, -1}).Rows().at(0);
  EXPECT_EQ(row[COL_RESULT], QStringLiteral("1234,5-HI"));
  EXPECT_EQ(row[COL_UNFORMATTED_RESULTS], QStringLiteral("1234.5"));
}

// A row needs an analysis time other than 0, a finished result (status 20, not 10) and a finished
// sample; sample(..., 10) makes an unfinished one. With none left, the answer is false and the
// list stays empty.
TEST_F(ExportRowGathererTest, ResultsNeverAnalysedUnfinishedResultsAndUnfinishedSamplesGiveNoRow) {
  const int id = patient(QStringLiteral("Gray"), QStringLiteral("Al"), 1, QStringLiteral("G1"), at(14, 8));
  result(id, 1, 1, 100, 0);              // never analysed
  result(id, 2, 1, 100, at(14, 9), 10);  // unfinished
  const int pending = sample(1, 2, QStringLiteral("G2"), at(14, 8), 10);
  result(pending, 1, 1, 100, at(14, 9));
  ExportRowGatherer gatherer(std::make_unique<FakeResultFormatter>(script));
  ExportList list;
  EXPECT_FALSE(gatherer.GetSampleRecords({0, 0, 0, 0, {}, -1}, list));
  EXPECT_EQ(list.Count(), 0);
}

// kValueNotRead keeps the row: it is marked incomplete and red, its result column takes the text
// numbered 1490, its other columns are still filled, and the list counts it in IncompleteCount.
TEST_F(ExportRowGathererTest, ARowWhoseResultCannotBeReadIsMarkedAndCountedAndOtherErrorsEndTheGathering) {
  const int id = patient(QStringLiteral("Hill"), QStringLiteral("Jo"), 1, QStringLiteral("H1"), at(14, 8));
  const int unread = result(id, 1, 1, 100, at(14, 9));
  result(id, 2, 1, 200, at(14, 10));
  script->failures[unread] = kValueNotRead;
  const ExportList list = gather({0, 0, 0, 0, {}, -1});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IncompleteCount(), 1);
  const ExportRow& row = list.Rows().front();
  EXPECT_TRUE(row.bIncomplete);
  EXPECT_TRUE(row.bResultRed);
  EXPECT_EQ(row[COL_RESULT], Globals().text(1490));
  EXPECT_FALSE(row[COL_RESULT].isEmpty());
  EXPECT_EQ(row[COL_CPS], QStringLiteral("100"));  // the other steps were done
  EXPECT_FALSE(list.Rows().back().bIncomplete);

  // Any other failure number, here 13, ends the whole gathering with that number.
  script->failures[unread] = 13;
  try {
    gather({0, 0, 0, 0, {}, -1});
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), 13);
    // The source starts with the fake's own part, then adds each step that passed the error up,
    // innermost first.
    EXPECT_EQ(error.source(), QStringLiteral("Fake|frmExport::AddItemToList|frmExport::GetResultRecords|frmExport::GetSampleRecords"));
  }
}

// One row as fetching each sample's results on its own gives it: the result and what the row takes
// from it.
struct RowOfASample {
  int32_t resultId;
  QString test;
  // "1" for adjustors whatever is stored, otherwise the stored total dilution factor.
  QString dilution;
  QString cps;
  QString kitLot;
  // An OLE date in days, the same value the date-time column is checked against.
  double analysed;
};

// Each kind's samples newest first, each sample's results fetched by its id, earliest analysed first.
std::vector<RowOfASample> rowsSampleBySample(const ExportSelection& selection) {
  // One result collaborator is reused for every sample; each walk refetches it by sample id.
  const collaborators::CollaboratorFactory factory;
  const auto results = factory.ResRRCollab();
  std::vector<RowOfASample> rows;
  const auto walk = [&](auto collab, bool adjustor) {
    collab->FetchBySampleBarcodeReadDateTime(selection.dtStartDate, selection.dtEndDate, QVariant(true));
    // A set that is both at EOF and at BOF is empty, so MoveFirst is not called on it.
    if (collab->IsEOF() && collab->IsBOF()) return;
    for (collab->MoveFirst(); !collab->IsEOF(); collab->MoveNext()) {
      // Test tag 0 means every test and passes an empty test name; only finished results are
      // fetched.
      results->FetchBySampleIDEtc(collab->SampleID(), selection.lTestTag == 0 ? QString() : selection.sTestName,
                                  globals::STATUS_FINISHED);
      if (results->IsEOF() && results->IsBOF()) continue;
      // Results never analysed, with an analysis time of 0, give no row.
      for (results->MoveFirst(); !results->IsEOF(); results->MoveNext())
        if (results->DateTimeAnalyzed() != 0)
          rows.push_back({results->ResultID(), results->TestCode(),
                          adjustor ? QStringLiteral("1") : QString::number(results->TotalDilFact()),
                          QString::number(results->CorrectedCPS()), QString::number(results->KitLotNum()),
                          results->DateTimeAnalyzed()});
    }
  };
  // Kind 0 takes all four walks, in the order patients, adjustors, controls, verifiers, which the
  // unsorted gatherer's rows must match.
  const auto takes = [&](int kind) { return selection.nDataType == 0 || selection.nDataType == kind; };
  if (takes(1)) walk(factory.PatSampRRCollab(), false);
  if (takes(2)) walk(factory.AdjSampRRCollab(), true);
  if (takes(3)) walk(factory.CtlSampRRCollab(), false);
  if (takes(4)) walk(factory.VerfSampRRCollab(), false);
  return rows;
}

// Compares the gatherer's unsorted rows with the sample-by-sample reference, row by row. ids holds
// every result expected to give a row. Brown's three results share the analysis time 11:00, so
// ties must be ordered as the reference orders them.
TEST_F(ExportRowGathererTest, TheRangesResultsReadInOneQueryGiveTheRowsOfFetchingEachSampleOnItsOwn) {
  // Several samples of each kind, two tests, results analysed at the same moment, results and samples
  // that give no row, and a result whose row step fails.
  QList<int> ids;
  const int smith = patient(QStringLiteral("Smith"), QStringLiteral("Ann"), 3, QStringLiteral("P-300"), at(14, 8));
  ids << result(smith, 1, 1.5, 1000, at(14, 10, 5)) << result(smith, 2, 12.5, 2000, at(14, 10, 1));
  result(smith, 1, 1, 100, 0);              // never analysed
  result(smith, 2, 1, 100, at(14, 9), 10);  // unfinished
  const int brown = patient(QStringLiteral("Brown"), QStringLiteral("Bob"), 4, QStringLiteral("P-100"), at(14, 8, 30));
  ids << result(brown, 2, 2.5, 1100, at(14, 11)) << result(brown, 1, 2.6, 1101, at(14, 11))
      << result(brown, 1, 2.7, 1102, at(14, 11), 20, 4);
  const int early = patient(QStringLiteral("Early"), QStringLiteral("Eve"), 5, QStringLiteral("P-200"), at(13, 8));
  ids << result(early, 1, 3.5, 1200, at(13, 10));
  result(sample(1, 6, QStringLiteral("P-400"), at(14, 8), 10), 1, 1, 100, at(14, 9));  // unfinished sample
  patient(QStringLiteral("None"), QStringLiteral("Nil"), 7, QStringLiteral("P-500"), at(14, 9));  // no result
  result(patient(QStringLiteral("Never"), QStringLiteral("Ned"), 8, QStringLiteral("P-600"), at(14, 9, 30)), 1, 1, 100, 0);
  const int ctl = control(31, at(14, 7));
  ids << result(ctl, 1, 8.1, 352000, at(14, 9, 10)) << result(ctl, 2, 8.2, 352001, at(14, 9, 12));
  ids << result(control(32, at(13, 7)), 1, 8.3, 352002, at(13, 9));
  ids << result(adjustor(51, at(14, 6)), 1, 0, 4301, at(14, 9, 0), 20, 2);
  ids << result(verifier(40, QStringLiteral("V-40"), at(14, 7, 30)), 2, 3.02, 141000, at(14, 9, 20));
  // Each answer names its own result id, so a row's result column shows which result it came from.
  for (const int id : ids) script->answers[id] = {QStringLiteral("R%1").arg(id), {}, QStringLiteral("mIU/L"), true};
  // ids[3] is Brown's TSH result with CPS 1101, one of the three tied results.
  const int failing = ids[3];
  script->failures[failing] = kValueNotRead;

  const struct {
    const char* name;
    ExportSelection selection;
  } cases[] = {
      {"all kinds, all dates", {0, 0, 0, 0, {}, -1}},
      {"all kinds on the 14th", {at(14, 0), at(14, 23, 59), 0, 0, {}, -1}},
      {"patients", {0, 0, 1, 0, {}, -1}},
      {"controls with FT4", {0, 0, 3, 2, QStringLiteral("FT4"), -1}},
      {"all kinds with TSH on the 13th", {at(13, 0), at(13, 23, 59), 0, 1, QStringLiteral("TSH"), -1}},
      {"a range without samples", {at(1, 0), at(1, 23), 0, 0, {}, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RowOfASample> expected = rowsSampleBySample(c.selection);
    const ExportList list = gather(c.selection, false);
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const ExportRow& row = list.Rows()[i];
      const RowOfASample& want = expected[i];
      const bool fails = want.resultId == failing;
      // The failing row shows the text numbered 1490 in place of its answer.
      EXPECT_EQ(row[COL_RESULT], fails ? Globals().text(1490) : QStringLiteral("R%1").arg(want.resultId));
      EXPECT_EQ(row.bIncomplete, fails);
      EXPECT_EQ(row[COL_TEST], want.test);
      EXPECT_EQ(row[COL_DIL], want.dilution);
      EXPECT_EQ(row[COL_CPS], want.cps);
      EXPECT_EQ(row[COL_KITLOT], want.kitLot);
      EXPECT_EQ(row[COL_DATETIME], platform::OleDate::toDateTime(want.analysed).toString("yyyy/MM/dd hh:mm:ss"));
    }
  }
  // The cases met the row that fails and the results analysed at the same moment.
  const auto all = rowsSampleBySample({0, 0, 0, 0, {}, -1});
  // Every result in ids, and none of the excluded ones, gives a row in the widest reference.
  EXPECT_EQ(all.size(), static_cast<size_t>(ids.size()));
}

// Uses the real result formatter, through a gatherer built without a fake, and checks each row
// against a separate ResultFormatWrapper formatting the same result by its id.
TEST_F(ExportRowGathererTest, WithTheResultFormatterEachRowShowsWhatTheFormatterGivesForItsResult) {
  // The formatter takes each result's columns from the range's query: every kind, two tests, values
  // inside, below and above the range, a dilution, a result of a later status and one never analysed.
  const int ivy = patient(QStringLiteral("Ivy"), QStringLiteral("Al"), 9, QStringLiteral("I1"), at(14, 8));
  // A status 33 result is still expected to give a row; the result with analysis time 0 is left
  // out of byCps because it gives none, so seven rows are expected.
  QHash<QString, int> byCps;  // the rows carry their CPS, each distinct here
  const auto add = [&](int sampleId, int kit, double answer, int cps, double analysed, int status = 20, int dil = 1) {
    byCps[QString::number(cps)] = result(sampleId, kit, answer, cps, analysed, status, dil);
  };
  add(ivy, 1, 1.25, 1000, at(14, 10));
  add(ivy, 1, 0.0001, 1001, at(14, 10, 1));
  add(ivy, 2, 12345.678, 1002, at(14, 10, 2), 20, 4);
  add(ivy, 1, 7.5, 1003, at(14, 10, 3), 33);
  result(ivy, 1, 1, 1004, 0);
  add(control(31, at(14, 7)), 1, 8.1, 352000, at(14, 9, 10));
  add(adjustor(51, at(14, 6)), 1, 0, 4301, at(14, 9, 0));
  add(verifier(40, QStringLiteral("V-40"), at(14, 7, 30)), 2, 3.02, 141000, at(14, 9, 20));
  typesetter::ResultFormatWrapper formatter;
  formatter.Init(Globals().g_objStringRetriever);
  ExportRowGatherer gatherer;
  ExportList list;
  ASSERT_TRUE(gatherer.GetSampleRecords({0, 0, 0, 0, {}, -1}, list));
  ASSERT_EQ(list.Count(), byCps.size());
  for (const ExportRow& row : list.Rows()) {
    SCOPED_TRACE(row[COL_CPS].toStdString());
    ASSERT_TRUE(byCps.contains(row[COL_CPS]));
    const QString text = formatter.FormatResult(byCps.value(row[COL_CPS]), Globals().g_bReportQualOnly).trimmed();
    EXPECT_FALSE(text.isEmpty());
    // The formatter's state after FormatResult supplies the flags and units compared below, so
    // those calls must follow it.
    EXPECT_EQ(row[COL_RESULT], FitFlags(RemoveGroupingSeparators(text, Globals().g_enNumberFormat),
                                        formatter.ConcatenateFlags().trimmed()));
    EXPECT_EQ(row[COL_FLAGS], formatter.ConcatenateFlags().trimmed().replace(QLatin1Char(','), QLatin1Char(';')));
    // The calibrator row has no unit.
    EXPECT_EQ(row[COL_UNIT], row[COL_NAME] == QStringLiteral("ZZCALIBRATOR") ? QString() : formatter.Units().trimmed());
    EXPECT_EQ(row.bResultRed, !formatter.InReviewRange());
    EXPECT_FALSE(row.bIncomplete);
  }
  // Pairs of kit id and test code for the tests that gave rows: TSH with kit 1 first, then FT4.
  const auto tests = gatherer.TestCodesResulted();
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests.front(), (std::pair<int32_t, QString>{1, QStringLiteral("TSH")}));
}

// The patient rows and what the formatter reads for them (kits, adjustments) come from one snapshot: a
// kit changed by another connection while the rows are being gathered shows in none of them, and
// shows in the next export.
TEST_F(ExportRowGathererTest, AChangeCommittedWhileTheRowsAreGatheredShowsInTheNextExportOnly) {
  // Two results, so the change made while the first row is formatted must not show in the second
  // row either.
  const int ivy = patient(QStringLiteral("Ivy"), QStringLiteral("Al"), 9, QStringLiteral("I1"), at(14, 8));
  result(ivy, 1, 1.25, 1000, at(14, 10));
  result(ivy, 1, 2.5, 1001, at(14, 10, 1));
  // Forwards to the result formatting library's formatter; its first result first lets another
  // connection make the results' kit expired long before they were analysed.
  class ChangingFormatter : public IResultFormatter {
   public:
    explicit ChangingFormatter(std::function<void()> change) : m_change(std::move(change)) {}
    QString FormatResult(int32_t id, bool qualOnly) override { return m_real->FormatResult(id, qualOnly); }
    QString ResultColumns() const override { return m_real->ResultColumns(); }
    QString FormatResultOfRow(int32_t id, const QVariantList& columns, bool qualOnly) override {
      // std::exchange clears m_change before it runs, so the change happens once, at the first row
      // of the first export that has one.
      if (m_change) std::exchange(m_change, nullptr)();
      return m_real->FormatResultOfRow(id, columns, qualOnly);
    }
    QString ConcatenateFlags() override { return m_real->ConcatenateFlags(); }
    QString Units() override { return m_real->Units(); }
    bool InReviewRange() override { return m_real->InReviewRange(); }
    // Forwarding keeps the snapshot the real formatter holds, so that snapshot is the one the
    // gatherer reads through.
    std::unique_ptr<platform::db::ReadTransaction> HoldSnapshot() override { return m_real->HoldSnapshot(); }

   private:
    std::unique_ptr<IResultFormatter> m_real = MakeResultFormatter();
    std::function<void()> m_change;
  };
  const ExportSelection selection{at(14, 0), at(14, 23, 59), 1, 0, {}, -1};
  const auto flagsOf = [&](std::function<void()> change) {
    ExportRowGatherer gatherer(std::make_unique<ChangingFormatter>(std::move(change)));
    ExportList list;
    EXPECT_TRUE(gatherer.GetSampleRecords(selection, list));
    return column(list, COL_FLAGS);
  };
  const QStringList before = flagsOf(nullptr);
  ASSERT_EQ(before.size(), 2);
  // Sets kit 1's expiry to the 1st, long before the results were analysed on the 14th, yet every
  // flag must match the export made before the change.
  EXPECT_EQ(flagsOf([&] { main().Execute(QStringLiteral("UPDATE Kits SET Kits_ExpDate = ? WHERE Kits_ID = 1"), {at(1, 0)}); }),
            before);
  const QStringList after = flagsOf(nullptr);
  ASSERT_EQ(after.size(), 2);
  // The next export reads the committed expiry, so each row's flags differ from before.
  for (qsizetype i = 0; i < after.size(); ++i) EXPECT_NE(after[i], before[i]) << "row " << i;
}

}  // namespace
}  // namespace outfeed::testing

namespace outfeed::testing {
namespace {

// A day's export finds the day's samples through their creation time index, whatever is stored
// besides: the two queries of the range's results and each kind's walk of its samples.
TEST_F(ExportRowGathererTest, ADaysQueriesFindTheDaysSamplesByTheirCreationTimeIndex) {
  aDayOfSamples();
  ExportSelection selection{at(14, 0), at(14, 23, 59), 0, 0, {}, -1};
  ExportRowGatherer gatherer(std::make_unique<FakeResultFormatter>(script));
  // The range's two result queries, with the three member queries added below, each with the day's
  // sample condition ordered newest first.
  QStringList queries = gatherer.RangeQueries(selection);
  ASSERT_EQ(queries.size(), 2);
  const QString samples = collaborators::SampleReviewCollab::sampleCondition(selection.dtStartDate, selection.dtEndDate,
                                                                           QVariant(true)) +
                          QStringLiteral(" ORDER BY Sam_TimeCreated DESC");
  for (const auto member : {strongbox::REVIEW_ADJ_DATA, strongbox::REVIEW_CTL_DATA, strongbox::VS_AND_SAMPLES})
    queries << strongbox::DataMemberCatalogue::joinFilter(
        QString::fromLatin1(strongbox::DataMemberCatalogue::find(member)->sqlText), samples);
  for (const QString& query : queries) {
    SCOPED_TRACE(query.toStdString());
    // Each plan must search Samples by the Samples_TimeCreated index over the range and scan no
    // table in full.
    const QStringList steps = schema::testing::queryPlanSteps(main(), query);
    EXPECT_TRUE(steps.join(";").contains(
        "SEARCH Samples USING INDEX Samples_TimeCreated (Sam_TimeCreated>? AND Sam_TimeCreated<?)"))
        << steps.join("; ").toStdString();
    EXPECT_TRUE(schema::testing::fullScans(steps).isEmpty()) << steps.join("; ").toStdString();
  }
}

}  // namespace
}  // namespace outfeed::testing
