/*
 * Checks that reports print what they are given, in the page model read by modelLines and in the
 * newest PDF read back by lastPdfText. The rows come from the caller or from rows the fixture
 * writes to the database. List reports are covered with caller rows, with rows read a part at a
 * time, and with rows of the wrong kind or none. Worklist row spacing, export date ranges, the
 * title of every report name, status words and the start step's user questions are checked too.
 * Each case makes a fresh ReportManager, and a print either adds one PDF to data.printouts() or
 * raises an error.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/core/testing/errorcapture.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/reportdocument.h"
#include "reports/docuforgeerrors.h"
#include "reports/listreportrows.h"
#include "reports/reportmanager.h"
#include "reports/reportquery.h"
#include "reports/reportrecords.h"
#include "reports/reportstartstep.h"
#include "reports/statuswords.h"
#include "reports/tests/contentsfixture.h"

namespace docuforge {
namespace {

using platform::testing::expectedError;
using testing::lineStarting;
using testing::modelLines;

using ReportContentsTest = testing::ContentsTest;

// ---- list reports

TEST_F(ReportContentsTest, EachListReportPrintsTheCallersRows) {
  // Each case is a report name, the rows handed to PrintReport by pointer, and texts that must
  // appear both in the model and in the PDF.
  const struct {
    globals::enumReportName report;
    QVariantList rows;
    QStringList lines;  // page model lines that must be there
  } cases[] = {
      {globals::ExportReport,
       {QVariant::fromValue(udtExport{"TSH", 2401, "2026-03-14", "10:15", "P-1", "1", "1.25", 1, "Ash, Pat", "mIU/L", "1000",
                                      "HI", "<"}),
        QVariant::fromValue(udtExport{"FT4", 2402, "2026-03-14", "10:16", "P-2", "2", "12.5", 2, "Birch, Pat", "pmol/L", "2000",
                                      "", ""})},
       {"TSH 2401 2026-03-14 10:15 P-1 Ash, Pat 1 1 1.25 mIU/L 1000",
        "FT4 2402 2026-03-14 10:16 P-2 Birch, Pat 2 2 12.5 pmol/L 2000", "All dates"}},
      {globals::EventLog,
       {QVariant::fromValue(udtEventLog{-2147189775, "2026-03-14", "09:00", "Error", "The analyser did not answer"})},
       {"2026-03-14 09:00 Error -2147189775 The analyser did not answer", "EVENT LOG"}},
      {globals::LIS,
       {QVariant::fromValue(udtLIS{"P-7", "1", "Cedar, Pat", "TSH", "4.2", "Sent", "HI", 7})},
       {"7 P-7 Cedar, Pat TSH 1 4.2 HI Sent", "LIS RESULTS"}},
      {globals::adjustorlog,
       {QVariant::fromValue(udtAdjustmentLog{"TSH", 2401, "2026-03-10", "11:00", "", "1.0400", "120.0000"}),
        QVariant::fromValue(udtAdjustmentLog{"FT4", 2402, "2026-03-11", "12:00", "Slope too low", "0.6000", "-800.0000"})},
       {"TSH 2401 2026-03-10 11:00 1.0400 120.0000", "FT4 2402 2026-03-11 12:00 0.6000 -800.0000 Slope too low"}},
      {globals::Worklist,
       {QVariant::fromValue(udtWorklist{"Patient", "P-9", "Dogwood, Pat", "TSH", "1", 9, "Pending", 2401, ""}),
        QVariant::fromValue(udtWorklist{"Patient", "P-10", "Elm, Pat", "FT4", "2", 10, "Pending", 2402, "LIS order 4711"})},
       {"9 Patient P-9 Dogwood, Pat TSH 2401 1 Pending", "10 Patient P-10 Elm, Pat FT4 2402 2 Pending", "LIS order 4711"}},
  };
  // A new manager per case keeps one report's pages out of the next check; SCOPED_TRACE names the
  // report that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(ReportManager::ConvertReportName(c.report).toStdString());
    ReportManager manager;
    // Record 0 and the zero start and end dates; for the export report they give the "All dates"
    // line that the case expects.
    manager.PrintReport(c.report, 0, &c.rows, 0, 0);
    const QStringList lines = modelLines(manager);
    const QString text = lastPdfText();
    for (const QString& expected : c.lines) {
      // A text passes if it is one whole model line or sits anywhere in the joined lines, so "All
      // dates" or "LIS order 4711" may be part of a longer line.
      EXPECT_TRUE(lines.contains(expected) || lines.join(QLatin1Char('\n')).contains(expected))
          << expected.toStdString() << " not in\n" << lines.join(QLatin1Char('\n')).toStdString();
      // pdftotext spaces columns out; the words come in the same order.
      QString pattern;
      // Each word is escaped and followed by "\s+", so "Ash, Pat" becomes "Ash,\s+Pat\s+" and
      // matches however widely the columns are spaced.
      for (const QString& word : expected.split(QLatin1Char(' '))) pattern += QRegularExpression::escape(word) + QStringLiteral("\\s+");
      // Drops the trailing three-character "\s+", so the last word needs no whitespace after it.
      pattern.chop(3);
      EXPECT_TRUE(text.contains(QRegularExpression(pattern))) << expected.toStdString() << " not in\n" << text.toStdString();
    }
  }
}

// The last two fields of this export row hold FLAGTEXT and PREFIXTEXT, which must not reach the
// page even though the row itself prints.
TEST_F(ReportContentsTest, TheExportReportShowsItsDateRangeAndNeverTheFlagsOrPrefix) {
  const QVariantList rows{QVariant::fromValue(udtExport{"TSH", 2401, "d", "t", "P-1", "1", "1.25", 1, "Ash, Pat", "mIU/L", "1000",
                                                        "FLAGTEXT", "PREFIXTEXT"})};
  ReportManager manager;
  // 1 March 00:00 to 14 March 23:59 must print as "From 2026/03/01 00:00:00 To 2026/03/14
  // 23:59:00".
  const double start = platform::OleDate::fromParts(2026, 3, 1, 0, 0, 0);
  const double end = platform::OleDate::fromParts(2026, 3, 14, 23, 59, 0);
  manager.PrintReport(globals::ExportReport, 0, &rows, start, end);
  const QString text = lastPdfText();
  EXPECT_TRUE(text.contains(QStringLiteral("From 2026/03/01 00:00:00 To 2026/03/14 23:59:00"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("FLAGTEXT")));
  EXPECT_FALSE(text.contains(QStringLiteral("PREFIXTEXT")));
}

// Only the middle row has a pending text ("Ordered by LIS"); the first and third leave it empty.
TEST_F(ReportContentsTest, AWorklistRowWithoutAPendingTextTakesNoRoomForIt) {
  const QVariantList rows{QVariant::fromValue(udtWorklist{"Patient", "P-1", "Ash", "TSH", "1", 1, "Pending", 2401, ""}),
                          QVariant::fromValue(udtWorklist{"Patient", "P-2", "Birch", "TSH", "1", 2, "Pending", 2401, "Ordered by LIS"}),
                          QVariant::fromValue(udtWorklist{"Patient", "P-3", "Cedar", "TSH", "1", 3, "Pending", 2401, ""})};
  ReportManager manager;
  manager.PrintReport(globals::Worklist, 0, &rows, 0, 0);
  const reporting::Page& page = manager.lastPrintedPages().pages.at(0);
  std::vector<double> rowTops, lisTops;
  for (const reporting::PageItem& item : page.items) {
    // txtAccessionNumber appears once per row, so its top marks where each row starts; txtLIS
    // appears only where a pending text was printed.
    if (item.control == u"txtAccessionNumber") rowTops.push_back(item.rect.top());
    if (item.control == u"txtLIS") lisTops.push_back(item.rect.top());
  }
  ASSERT_EQ(rowTops.size(), 3u);
  ASSERT_EQ(lisTops.size(), 1u);  // only the row with a pending text
  // A row without pending text advances 5 units. The step from row 2 to row 3 is 9.5, so the
  // pending line adds 4.5 (9.5 − 5).
  EXPECT_NEAR(rowTops[1] - rowTops[0], 5, 0.01);
  EXPECT_NEAR(rowTops[2] - rowTops[1], 9.5, 0.01);  // the pending text's line under row 2
  // The pending text sits below the top of its own row, not above it.
  EXPECT_GT(lisTops[0], rowTops[1]);
}

// Both failing calls still write a file, so the error is raised after the print, which the
// printout count below confirms.
TEST_F(ReportContentsTest, RowsOfTheWrongKindOrNoRowsAtAllFailAfterThePrint) {
  ReportManager manager;
  const QVariantList wrong{QVariant::fromValue(udtLIS{"P-1", "1", "Ash", "TSH", "1", "Sent", "", 1})};
  // LIS rows handed to the event log report are the wrong kind.
  const platform::Error mismatch = expectedError([&] { manager.PrintReport(globals::EventLog, 0, &wrong, 0, 0); });
  EXPECT_EQ(mismatch.number(), kReportError);
  // Only the leading number of the description is checked.
  EXPECT_TRUE(mismatch.description().startsWith(QStringLiteral("438 "))) << mismatch.description().toStdString();
  // A null row list fails the same way, with a different leading number.
  const platform::Error none = expectedError([&] { manager.PrintReport(globals::LIS, 0, nullptr, 0, 0); });
  EXPECT_EQ(none.number(), kReportError);
  EXPECT_TRUE(none.description().startsWith(QStringLiteral("91 "))) << none.description().toStdString();
  // Two files: one for each failed call.
  EXPECT_EQ(data.printouts().size(), 2);
  const QVariantList empty;
  // An empty list prints without error and shows no "P-" row.
  manager.PrintReport(globals::LIS, 0, &empty, 0, 0);
  EXPECT_EQ(lineStarting(modelLines(manager), QStringLiteral("P-")), QString());
}

// A list whose rows come a part at a time prints every row of every part in order, on pages numbered
// over the whole list; a part that cannot be read fails the print with its reason and writes no file.
TEST_F(ReportContentsTest, AListPrintedAPartAtATimeHoldsEveryPartOrFailsWhole) {
  // 3 parts of 70 rows give 210 rows, enough for at least 4 pages.
  constexpr int kParts = 3, kPartRows = 70;
  const struct {
    const char* name;
    // Names the part whose read throws, counted from 1.
    int failingPart;  // 0: none
  } cases[] = {{"every part read", 0}, {"the second part unreadable", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture folder outlives the loop, so file counts are taken relative to this point.
    const int before = static_cast<int>(data.printouts().size());
    int part = 0;
    // PrintList calls this until it returns an empty list; `part` is captured by reference, so
    // each call advances it.
    const IReportManager::RowParts nextPart = [&]() -> QVariantList {
      // The fourth call returns nothing, which ends the list.
      if (++part > kParts) return {};
      if (part == c.failingPart)
        throw platform::Error(platform::objectError(0x80040E14u), QStringLiteral("Events"), QStringLiteral("the event log is locked"));
      QVariantList rows;
      for (int i = 1; i <= kPartRows; ++i) {
        // Numbers run on across parts: row 1 of part 2 is event 71.
        const int number = (part - 1) * kPartRows + i;
        rows << QVariant::fromValue(udtEventLog{number, "2026-03-14", "09:00", "Notice", QStringLiteral("event %1").arg(number)});
      }
      return rows;
    };
    ReportManager manager;
    if (c.failingPart != 0) {
      // The part's thrown reason is not lost: describeFailure joins the description with
      // LastFailure into "PRINTING ERROR: the event log is locked".
      const platform::Error error = expectedError([&] { manager.PrintList(globals::EventLog, nextPart); });
      EXPECT_EQ(error.number(), kPrintingError);
      EXPECT_EQ(IReportManager::describeFailure(error.description(), manager.LastFailure()),
                QStringLiteral("PRINTING ERROR: the event log is locked"));
      // A failed part leaves no file behind, though part 1 had already been read.
      EXPECT_EQ(data.printouts().size(), before);
      continue;
    }
    manager.PrintList(globals::EventLog, nextPart);
    ASSERT_EQ(data.printouts().size(), before + 1);
    const QStringList lines = modelLines(manager);
    int printed = 0;
    // Each event line must end with the next number in turn, so the 71st line must read "event
    // 71"; rows lost or reordered between parts fail here.
    for (const QString& line : lines) {
      if (line.contains(QStringLiteral(" event "))) {
        EXPECT_TRUE(line.endsWith(QStringLiteral(" event %1").arg(++printed))) << line.toStdString();
      }
    }
    EXPECT_EQ(printed, kParts * kPartRows);
    // Pages are counted over the whole list, so the last page's footer reads "Page N of N" with N
    // this total.
    const int pages = manager.lastPrintedPages().pageCount();
    EXPECT_GE(pages, 4);
    EXPECT_TRUE(lastPdfText().contains(QStringLiteral("Page %1 of %1").arg(pages)));
  }
}

// The row index is 32-bit: a list longer than 32,767 rows is read to its end, and then starts over.
TEST(ListReportRowsTest, AListLongerThanASixteenBitIndexIsReadWhole) {
  // Drives ListReportRows directly against the event log layout, without a manager.
  reporting::ReportDocument report;
  report.setLayout(reporting::LayoutLoader::loadFile(QStringLiteral(VL_REPORT_LAYOUTS "/EventLog.rpx")));
  QVariantList rows;
  // 32,800 rows, past the 32,767 that a signed 16-bit index can reach.
  for (int i = 1; i <= 32800; ++i) rows << QVariant::fromValue(udtEventLog{i, {}, {}, {}, QStringLiteral("event %1").arg(i)});
  ListReportRows reader;
  // The reader advances this 32-bit index and writes it back through the reference.
  int32_t index = 1;
  int produced = 0;
  // Each fetch that does not set eof has filled the report's fields with one row; eof is preset to
  // true before every call.
  for (;;) {
    bool eof = true;
    reader.fetch(report, QStringLiteral("EventLog"), &rows, index, eof);
    if (eof) break;
    ++produced;
  }
  EXPECT_EQ(produced, 32800);
  // The fields still hold the last row read, row 32,800.
  EXPECT_EQ(report.Fields().value(QStringLiteral("EventMessage")).toString(), QStringLiteral("event 32800"));
  // Once the end is reached, the index is back at 1, ready to start over.
  EXPECT_EQ(index, 1);
}

}  // namespace
}  // namespace docuforge

namespace docuforge {
namespace {

// Every report name prints a page with its own title from the fixture database or the caller's rows;
// the names are spread over three tests so that their printing runs side by side.
struct TitledPrint {
  // A plain int so cases can be listed in brace form; it is cast to the report enum when printed.
  int report;
  int record;
  // Null for reports that read the database; set for reports that print the caller's rows.
  const QVariantList* rows;
  const char* title;
};

class ReportNamesTest : public testing::ContentsTest {
 protected:
  // Each case must add exactly one printout, and its PDF text must hold the title.
  void expectTitledPages(std::initializer_list<TitledPrint> cases) {
    for (const TitledPrint& c : cases) {
      SCOPED_TRACE(ReportManager::ConvertReportName(c.report).toStdString());
      const int before = data.printouts().size();
      ReportManager manager;
      manager.PrintReport(static_cast<globals::enumReportName>(c.report), c.record, c.rows, 0, 0);
      ASSERT_EQ(data.printouts().size(), before + 1);
      const QString text = lastPdfText();
      EXPECT_TRUE(text.contains(QLatin1String(c.title))) << text.toStdString();
    }
  }
};

TEST_F(ReportNamesTest, EachOfOneRecordPrintsAPageWithItsTitle) {
  // One patient sample in cup 5 with a result for kit 1.
  const int patient = data.patient(QStringLiteral("Oak"), 5, {1});
  data.main().Execute(QStringLiteral("INSERT INTO QCRunHistory (QCRun_TestsID, QCRun_Status) VALUES (1, 1)"));
  // Control and ControlZEP share one control sample, as do Verifier and VerifierZEP; only the
  // report name differs.
  expectTitledPages({{globals::AdjustorReport, data.adjustment(), nullptr, "ADJUSTMENT REPORT"},
                     {globals::PatientLong, patient, nullptr, "PATIENT REPORT"},
                     {globals::Control, data.control(), nullptr, "CONTROL REPORT"},
                     {globals::ControlZEP, data.control(), nullptr, "CONTROL REPORT (MAKER MODE)"},
                     {globals::Verifier, data.verifier(), nullptr, "VERIFIER REPORT"},
                     {globals::VerifierZEP, data.verifier(), nullptr, "VERIFIER REPORT (MAKER MODE)"},
                     {globals::Verdictors, 1, nullptr, "QC RULES REPORT"}});
}

TEST_F(ReportNamesTest, EachOfTheCallersRowsPrintsAPageWithItsTitle) {
  const QVariantList events{QVariant::fromValue(udtEventLog{1, "d", "t", "Warning", "w"})};
  const QVariantList exports{QVariant::fromValue(udtExport{"TSH", 2401, "d", "t", "P", "1", "1", 1, "N", "u", "1", "", ""})};
  const QVariantList lis{QVariant::fromValue(udtLIS{"P", "1", "N", "TSH", "1", "s", "", 1})};
  const QVariantList worklist{QVariant::fromValue(udtWorklist{"Patient", "P", "N", "TSH", "1", 1, "s", 2401, ""})};
  const QVariantList adjustments{QVariant::fromValue(udtAdjustmentLog{"TSH", 2401, "d", "t", "", "1", "0"})};
  // One minimal row per list report is enough for its title to print.
  expectTitledPages({{globals::adjustorlog, 0, &adjustments, "ADJUSTMENT LOG"},
                     {globals::EventLog, 0, &events, "EVENT LOG"},
                     {globals::ExportReport, 0, &exports, "EXPORTED RESULTS"},
                     {globals::LIS, 0, &lis, "LIS RESULTS"},
                     {globals::Worklist, 0, &worklist, "WORKLIST"}});
}

// The short pages print on a flush: 3 in the short format, 5 in maker mode.
TEST_F(ReportNamesTest, TheShortPatientPagesPrintOnAFlush) {
  const int patient = data.patient(QStringLiteral("Oak"), 5, {1});
  for (const bool maker : {false, true}) {
    SCOPED_TRACE(maker ? "PatientZEP" : "PatientShort");
    // Report format 0 selects short pages; IC_ZEPModeOn is set to -1 for maker mode and 0
    // otherwise.
    data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 0, IC_ZEPModeOn = ?"), {maker ? -1 : 0});
    ReportManager manager;
    // A short report only joins the page buffer, and FlushPatientBuffer prints the partly filled
    // page.
    manager.PrintReport(maker ? globals::PatientZEP : globals::PatientShort, patient, nullptr, 0, 0);
    manager.FlushPatientBuffer();
    const QString text = lastPdfText();
    EXPECT_TRUE(text.contains(maker ? QStringLiteral("PATIENT REPORT (MAKER MODE)") : QStringLiteral("PATIENT REPORT"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Oak, Pat")));
    // The count text must appear in maker mode and be absent in the plain short format.
    EXPECT_EQ(text.contains(QStringLiteral("1000")), maker);  // the counts show in maker mode only
  }
}

}  // namespace
}  // namespace docuforge

namespace docuforge {
namespace {

// The start step ends by switching off the run's questions to the user, unless it stopped at a fault.
// The adjustment report speaks of statuses and levels in words, never in stored numbers.
TEST_F(ReportContentsTest, TheAdjustmentReportShowsStatusesAndLevelsInWords) {
  const int adjustment = data.adjustment();
  // Stored status 10, which StatusWords reads as "adjusted".
  data.main().Execute(QStringLiteral("UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 10 WHERE AdjHist_ID = ?"), {adjustment});
  // Stored result status 42 ("count too low") goes to the third replicate of level 2, whose count
  // is 620000 + 3.
  data.main().Execute(QStringLiteral("UPDATE Results SET Res_Status = 42 WHERE Res_CorrectedCPS = 620003"));
  ReportManager manager;
  manager.PrintReport(globals::AdjustorReport, adjustment, nullptr, 0, 0);
  const QStringList lines = modelLines(manager);
  const QString all = lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral("Status: adjusted"))) << all.toStdString();
  EXPECT_TRUE(lineStarting(lines, QStringLiteral("Level: 1 (low)")).startsWith(QStringLiteral("Level: 1 (low) Adjustor lot: 5101")))
      << all.toStdString();
  EXPECT_FALSE(lineStarting(lines, QStringLiteral("Level: 2 (high)")).isEmpty()) << all.toStdString();
  // The five replicates left at their status read "finished": replicate digit, cup 51 or 52,
  // accession A-1 or A-2, then the count.
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\d 5[12] A-[12] \\d+ finished "))).size(), 5) << all.toStdString();
  // Only the changed replicate shows the new word.
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^3 52 A-2 620003 count too low "))).size(), 1) << all.toStdString();
  // No status may print as a bare digit, and no level digit may stand without its " (" word after
  // it: "Level: 1 (low)" passes, "Level: 1" alone fails.
  EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("Status: \\d|Level: \\d\\b(?! \\()")))) << all.toStdString();
  EXPECT_TRUE(lastPdfText().contains(QStringLiteral("count too low"))) << lastPdfText().toStdString();
}

// Known stored numbers map to words; unknown numbers print as themselves, and a null value prints
// as an empty text.
TEST(StatusWordsTest, StoredNumbersReadAsWordsAndUnknownNumbersAsThemselves) {
  const StatusWords words;
  const struct {
    const char* kind;
    QVariant value;
    const char* expected;
  } cases[] = {{"adjustment", 10, "adjusted"},     {"adjustment", 11, "failed"},       {"adjustment", 0, "never adjusted"},
               {"adjustment", 7, "7"},             {"adjustment", 99, "99"},           {"adjustment", QVariant(), ""},
               {"result", 20, "finished"},         {"result", 42, "count too low"},    {"result", 0, "pending"},
               {"result", 64, "64"},               {"result", -1, "-1"},               {"level", 0, "single"},
               {"level", 1, "1 (low)"},            {"level", 2, "2 (high)"},           {"level", 3, "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.value.toString().toStdString());
    const QString kind = QLatin1String(c.kind);
    // Picks the lookup by kind; any kind other than adjustment or result is read as an adjustor
    // level.
    const QString got = kind == u"adjustment" ? words.adjustment(c.value) : kind == u"result" ? words.result(c.value) : words.adjustorLevel(c.value);
    EXPECT_EQ(got, QLatin1String(c.expected));
  }
}

TEST(ReportStartStepTest, TheStartStepSwitchesOffQuestionsUnlessItFailed) {
  const platform::TextServer texts;
  int32_t index = 0;
  // Builds a start step for one report with no status row, a no-op range placer and the shared row
  // index.
  auto print = [&](reporting::ReportDocument& report, const QString& name) {
    ReportStartStep::Print step;
    step.report = &report;
    step.reportName = name;
    step.status = [](const QString&) { return QVariant(); };
    step.texts = &texts;
    step.placeRanges = [] {};
    step.rowIndex = &index;
    return step;
  };
  reporting::ReportDocument list;
  list.LoadLayout(QStringLiteral(VL_REPORT_LAYOUTS "/LIS.rpx"));
  // The LIS report with its real layout starts cleanly, so questions end up off.
  ReportStartStep::start(print(list, QStringLiteral("LIS")));
  EXPECT_FALSE(list.AskUser());

  // "patientlong" is not the long patient report: the comparison is exact.
  reporting::ReportDocument lowerCase;
  // A layout holding only an empty Detail section.
  lowerCase.setLayout(reporting::LayoutLoader::loadText("<report version=\"1\"><section name=\"Detail\" height=\"5\"/></report>", {}));
  // The lower-case name is not treated as the long patient report, so the bare layout starts and
  // questions are switched off.
  ReportStartStep::start(print(lowerCase, QStringLiteral("patientlong")));
  EXPECT_FALSE(lowerCase.AskUser());
  reporting::ReportDocument incomplete;
  // The same bare layout under the exact name "PatientLong" makes the start step throw.
  incomplete.setLayout(lowerCase.layout());
  EXPECT_THROW(ReportStartStep::start(print(incomplete, QStringLiteral("PatientLong"))), platform::Error);
  // After that failure, questions to the user stay on.
  EXPECT_TRUE(incomplete.AskUser());
}

}  // namespace
}  // namespace docuforge
