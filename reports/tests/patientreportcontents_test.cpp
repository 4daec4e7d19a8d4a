/*
 * Tests the patient reports that ReportManager prints, using the fixture's demo database of
 * patients, results, kits and ranges. Most tests call PrintReport, then read the built page model
 * through modelLines or lastPrintedPages, and the written PDF through lastPdfText. Other tests
 * call the steps directly. CheckForRatioResults reorders the query rows into result rows,
 * separators and ratio rows, DoRatioCalculation turns two printed doses into a ratio text, and
 * GetPreviousAdjustment formats a lot's earlier adjustment. Further groups cover the
 * reference-range subreports and the logging of a ratio step that fails.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/core/testing/errorcapture.h"
#include "platform/reporting/textmeasure.h"
#include "reports/docuforgeerrors.h"
#include "reports/reportmanager.h"
#include "reports/reportquery.h"
#include "reports/tests/contentsfixture.h"

namespace docuforge {
namespace {

using platform::testing::expectedError;
using testing::lineStarting;
using testing::modelLines;

// Demo kits: 1 TSH, 2 FT4, 3 TPSA, 4 FPSA, 5 CORT. The fixture's results are 1.25 times the kit id with
// 1000 counts per kit id.
class PatientReportTest : public testing::ContentsTest {
 protected:
  // A patient with TSH, FT4, TPSA and FPSA results and the FPSA/TPSA pair.
  int patientWithPair(int status = 20) {
    // Kits 1 to 4 give results 1.25, 2.50, 3.75 and 5.00, so the pair's doses are FPSA 5.00 and
    // TPSA 3.75.
    const int sample = data.patient(QStringLiteral("Ash"), 1, {1, 2, 3, 4});
    // FPSA is the first result of the pair and TPSA the second, so the ratio is 5.00 / 3.75 × 100
    // = 133.33, which prints as 133 with three digits.
    ratioPair(sample, resultOf(sample, 4), resultOf(sample, 3), status);
    return sample;
  }
};

TEST_F(PatientReportTest, TheLongReportPrintsEachResultThenTheRatioBlockAndTheRanges) {
  const int sample = patientWithPair();
  // Sex 2 is expected to print as Female below, and the physician and comments must show in their
  // header boxes.
  data.main().Execute(QStringLiteral("UPDATE PatientSamples SET PS_Sex = 2, PS_Physician = 'Dr Birch', PS_Comments = 'Fasting' "
                                     "WHERE PS_SamplesID = ?"),
                      {sample});
  ReportManager manager;
  manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
  // modelLines flattens the page model into one text line per row of printed items, which lets the
  // checks below compare whole rows.
  const QStringList lines = modelLines(manager);
  const QString all = lines.join(QLatin1Char('\n'));
  // Other results in their order, then the pair's rows after a separator, then the ratio row.
  QStringList rows;
  // Only result rows that have a value after the test name are kept, plus the ratio row. This
  // drops the range subreport's "TSH mIU/L" style headings.
  for (const QString& line : lines)
    if (QRegularExpression(QStringLiteral("^(TSH|FT4|TPSA|FPSA) [0-9]|FPSA/TPSA")).match(line).hasMatch()) rows << line;
  // The ratio row carries its value in the result column and its label in the flags column.
  EXPECT_EQ(rows, QStringList({"FT4 2.50 pmol/L ADJ,LOW 2402 1 2000", "TSH 1.25 mIU/L ADJ 2401 1 1000",
                               "FPSA 5.00 ug/L ADJ,HI 2404 1 4000", "TPSA 3.75 ug/L ADJ 2403 1 3000", "133 FPSA/TPSA ="}))
      << all.toStdString();
  // Header fields and labels must appear somewhere on the page. The name prints as last name, then
  // first name.
  for (const char* expected : {"Demo Laboratory", "PATIENT REPORT", "NAME Ash, Pat", "ACCESSION NUMBER P-1", "PATIENT ID ID1",
                               "SEX Female", "PHYSICIAN Dr Birch", "COMMENTS Fasting", "REFERENCE RANGES"})
    EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " not in\n" << all.toStdString();
  // One range subreport per test, in the order of the tests: FPSA, FT4, TPSA, TSH.
  QStringList ranges;
  // Range rows are recognised by the words in the demo range descriptions.
  for (const QString& line : lines)
    if (line.contains(QLatin1String("Adults")) || line.contains(QLatin1String("Men")) || line.contains(QLatin1String("Children")))
      ranges << line;
  // The ranges follow the tests sorted by name: FPSA (Men), FT4 (Adults), TPSA (Men), TSH (Adults
  // and Children).
  EXPECT_EQ(ranges, QStringList({"Men 0 - 1", "Adults 10 - 22", "Men 0 - 4", "Adults 0.4 - 4", "Children 1 to 6 years 0.7 - 6.4"}))
      << all.toStdString();
  // The page's print date replaced the layout's caption; the laboratory name stands at the foot too.
  EXPECT_TRUE(lines.contains(QStringLiteral("Demo Laboratory 2026/03/14 09:30:00"))) << all.toStdString();
  // The footer line joins the laboratory name with the page counter. A single sample fits on one
  // page.
  EXPECT_TRUE(lines.contains(QStringLiteral("Demo Laboratory Page 1 / 1"))) << all.toStdString();
  // The PDF must carry the same ratio row, although the spacing between its value and label may
  // differ from the model.
  const QString text = lastPdfText();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("133\\s+FPSA/TPSA =")))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Children 1 to 6 years"))) << text.toStdString();
  // The range subreports are given test ids 4, 2, 3, 1, which is FPSA, FT4, TPSA, TSH, the same
  // name order as the printed ranges.
  EXPECT_EQ(manager.rangeSubreports().testIDs(), (std::vector<int16_t>{4, 2, 3, 1}));
}

// A sample with more results than a page holds: every page that its results run onto starts with the
// column headings; a name and a physician wider than their boxes wrap onto further lines, whole.
TEST_F(PatientReportTest, ALongReportRepeatsTheHeadingsOnEachPageAndWrapsLongNames) {
  // The name and the physician are far wider than their boxes, so each must wrap onto two or more
  // items.
  const QString lastName = QStringLiteral("Vandersteenhoven-Oppenheimer-Castellanos de la Fuente y Montgomery-Smythe Fairweather");
  const QString physician = QStringLiteral("Dr Maximiliana Throckmorton, Department of Endocrinology and Metabolism");
  // Sixty TSH results (kit 1) are more than one page holds, so the rows must break across pages.
  const int sample = data.patient(lastName, 3, QList<int>(60, 1));
  data.main().Execute(QStringLiteral("UPDATE PatientSamples SET PS_Physician = ? WHERE PS_SamplesID = ?"), {physician, sample});
  ReportManager manager;
  manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
  const reporting::PageModel& model = manager.lastPrintedPages();
  // With at least two pages, the loop below checks the headings and wrapping on more than one
  // page.
  ASSERT_GE(model.pageCount(), 2);
  int rows = 0;
  for (int p = 0; p < model.pageCount(); ++p) {
    SCOPED_TRACE(p);
    const reporting::Page& page = model.pages[static_cast<size_t>(p)];
    const QStringList lines = page.lines();
    // The heading row must be on every page, not only the first.
    EXPECT_TRUE(lines.contains(QStringLiteral("TEST RESULT UNITS FLAGS KIT LOT DILUTION CPS"))) << lines.join('\n').toStdString();
    // The headings stand above the page's first result row.
    const auto headings = lines.indexOf(QStringLiteral("TEST RESULT UNITS FLAGS KIT LOT DILUTION CPS"));
    // QStringList::indexOf with a regular expression needs the whole line to match, so a TSH
    // result row is found rather than a longer line that only contains one.
    const auto firstRow = lines.indexOf(QRegularExpression(QStringLiteral("TSH 1\\.25 .*")));  // a whole line
    EXPECT_GE(firstRow, 0);
    EXPECT_LT(headings, firstRow);
    // The per-page counts are summed, which lets the total below show that no row was lost or
    // doubled at a page break.
    rows += static_cast<int>(lines.filter(QRegularExpression(QStringLiteral("^TSH 1.25 "))).size());
    // Whatever wraps stays whole and within its box, on every page it is printed on.
    for (const char* control : {"txtName", "txtPhysician"}) {
      QStringList parts;
      for (const reporting::PageItem& item : page.items) {
        if (item.control != QLatin1String(control)) continue;
        parts << item.text;
        EXPECT_LE(reporting::TextMeasure::width(item.font, item.text), item.rect.width() + 1e-6) << item.text.toStdString();
      }
      EXPECT_GE(parts.size(), 2) << control;
      // Joining the pieces with single spaces must give back the whole text. Wrapping breaks only
      // at spaces and drops nothing else. The printed name has ", Pat" appended to the last name.
      EXPECT_EQ(parts.join(QLatin1Char(' ')), QLatin1String(control) == QLatin1String("txtName") ? lastName + QStringLiteral(", Pat")
                                                                                                : physician);
    }
  }
  EXPECT_EQ(rows, 60);  // each result once, none lost at a page break
  const QString text = lastPdfText();
  // DILUTION occurs only in the heading row, so its count in the PDF equals the number of pages.
  EXPECT_EQ(text.count(QStringLiteral("DILUTION")), model.pageCount()) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Fairweather, Pat"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Endocrinology"))) << text.toStdString();
}

// The heading of the reference ranges stands only above ranges that print.
TEST_F(PatientReportTest, TheRangesHeadingShowsOnlyWhenRangesPrint) {
  // Kit 5 is CORT, whose demo ranges include the "Morning (7 to 10 h)" description.
  const int sample = data.patient(QStringLiteral("Elm"), 4, {5});
  for (const bool withRanges : {true, false}) {
    SCOPED_TRACE(withRanges);
    // The first pass runs with the ranges present. The delete persists, so the second pass prints
    // the same sample with none.
    if (!withRanges) data.main().Execute(QStringLiteral("DELETE FROM TestRanges WHERE TR_TestsID = 5"));
    ReportManager manager;
    manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
    const QString all = modelLines(manager).join(QLatin1Char('\n'));
    // The heading, the range row and the PDF text must all appear or vanish together.
    EXPECT_EQ(all.contains(QStringLiteral("REFERENCE RANGES")), withRanges) << all.toStdString();
    EXPECT_EQ(all.contains(QStringLiteral("Morning (7 to 10 h)")), withRanges) << all.toStdString();
    EXPECT_EQ(lastPdfText().contains(QStringLiteral("REFERENCE RANGES")), withRanges);
  }
}

// A result row sets or clears every field: a Null column never shows the value of the row before it.
TEST_F(PatientReportTest, ANullColumnPrintsEmptyNotThePreviousRowsValue) {
  // A row with nulls is placed between two full rows, so a value carried over from CORT would show
  // in the FT4 row.
  const int sample = data.patient(QStringLiteral("Cedar"), 2, {5, 2, 1});  // CORT, FT4, TSH in print order
  // Only the FT4 row (kit 2) loses its answer, dilution and CPS.
  data.main().Execute(QStringLiteral("UPDATE Results SET Res_CalcAnswer = NULL, Res_TotalDilution = NULL, Res_CorrectedCPS = NULL "
                                     "WHERE Res_SamplesID = ? AND Res_KitsID = 2"),
                      {sample});
  ReportManager manager;
  manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
  const QStringList lines = modelLines(manager);
  EXPECT_EQ(lineStarting(lines, QStringLiteral("CORT ")), QStringLiteral("CORT 6.25 nmol/L ADJ,LOW 2405 1 5000"));
  // The FT4 row keeps only its name and lot. Units and flags disappear along with the answer, and
  // the TSH row after it still prints its full values.
  EXPECT_EQ(lineStarting(lines, QStringLiteral("FT4")), QStringLiteral("FT4 2402"));
  EXPECT_EQ(lineStarting(lines, QStringLiteral("TSH ")), QStringLiteral("TSH 1.25 mIU/L ADJ 2401 1 1000"));
}

// The cases pair stored sex and birth values with their printed texts: 1 is Male, 2 is Female, and
// 0, 3 and null are Unknown. A date prints as year/month/day, while 0 or null gives an empty date.
TEST_F(PatientReportTest, SexAndDateOfBirthTexts) {
  const struct {
    QVariant sex;
    QVariant birth;
    const char* sexText;
    const char* birthText;
  } cases[] = {{0, 0, "Unknown", ""},
               {1, platform::OleDate::fromParts(1970, 5, 17, 0, 0, 0), "Male", "1970/05/17"},
               {2, QVariant(), "Female", ""},
               {3, 0, "Unknown", ""},
               {QVariant(), 0, "Unknown", ""}};
  // Each case gets its own cup number for a fresh sample, because the samples accumulate in the
  // shared database.
  int cup = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sexText);
    const int sample = data.patient(QStringLiteral("Sex%1").arg(cup), cup, {1});
    ++cup;
    data.main().Execute(QStringLiteral("UPDATE PatientSamples SET PS_Sex = ?, PS_DOB = ? WHERE PS_SamplesID = ?"),
                        {c.sex, c.birth, sample});
    ReportManager manager;
    manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
    const QStringList lines = modelLines(manager);
    EXPECT_TRUE(lineStarting(lines, QStringLiteral("SEX ")).startsWith(QStringLiteral("SEX ") + QLatin1String(c.sexText)))
        << lines.join(QLatin1Char('\n')).toStdString();
    const QString birth = lineStarting(lines, QStringLiteral("DATE OF BIRTH"));
    // With an empty date, the label on that line is followed directly by the next label, TIME.
    EXPECT_TRUE(birth.startsWith(QStringLiteral("DATE OF BIRTH ") + QLatin1String(c.birthText)) ||
                (QLatin1String(c.birthText).isEmpty() && birth.startsWith(QStringLiteral("DATE OF BIRTH TIME"))))
        << birth.toStdString();
  }
}

// A stored name prints as itself, a null prints the default "Laboratory", and an empty string
// prints empty.
TEST_F(PatientReportTest, TheLaboratoryNameComesFromTheConfigurationUnlessItIsNull) {
  const int sample = data.patient(QStringLiteral("Dogwood"), 3, {1});
  const struct {
    QVariant name;
    const char* printed;  // at the head of the page
  } cases[] = {{QStringLiteral("North Lab"), "North Lab"}, {QVariant(), "Laboratory"}, {QString(), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_CompName = ?"), {c.name});
    ReportManager manager;
    manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
    // The name is checked in both of its labels on the first page.
    const reporting::Page& page = manager.lastPrintedPages().pages.at(0);
    ASSERT_TRUE(page.find(QStringLiteral("lblLabName1")));
    EXPECT_EQ(page.find(QStringLiteral("lblLabName1"))->text, QLatin1String(c.printed));
    EXPECT_EQ(page.find(QStringLiteral("lblLabName2"))->text, QLatin1String(c.printed));
  }
}

// A layout without one of the labels the start step checks: the report prints, without the laboratory
// name and the ranges, and the call raises the recorded error.
TEST_F(PatientReportTest, ALongLayoutWithoutALabelPrintsAndThenFails) {
  // A layout with Label31 removed is placed in a temporary folder. The other layouts are left
  // unchanged.
  QTemporaryDir layouts;
  QFile original(QStringLiteral(VL_REPORT_LAYOUTS "/PatientLong.rpx"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(original.readAll());
  // The regular expression removes only the self-closing label element with that name.
  text.remove(QRegularExpression(QStringLiteral("<label name=\"Label31\"[^>]*/>")));
  QFile changed(layouts.filePath(QStringLiteral("PatientLong.rpx")));
  ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
  changed.write(text.toUtf8());
  changed.close();
  // The five range layouts are copied beside the changed layout, because the report path below
  // points at this folder for every layout.
  for (int n = 1; n <= 5; ++n)
    QFile::copy(QStringLiteral(VL_REPORT_LAYOUTS "/Range%1.rpx").arg(n), layouts.filePath(QStringLiteral("Range%1.rpx").arg(n)));
  // The path value is the folder with a trailing separator.
  testing::ReportFixture::setPath(QStringLiteral("PATH_TO_REPORTS"), layouts.path() + QLatin1Char('/'));
  const int sample = data.patient(QStringLiteral("Elm"), 4, {1});
  ReportManager manager;
  // expectedError runs the print and returns the error it raised. The report still prints before
  // the error is raised.
  const platform::Error error = expectedError([&] { manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kReportError);
  EXPECT_TRUE(error.description().contains(QStringLiteral("Label31"))) << error.description().toStdString();
  // Exactly one printout is made despite the error. It has the results but neither the laboratory
  // name nor the ranges.
  ASSERT_EQ(data.printouts().size(), 1);
  const QString printed = lastPdfText();
  EXPECT_TRUE(printed.contains(QStringLiteral("TSH")));
  EXPECT_FALSE(printed.contains(QStringLiteral("Demo Laboratory")));
  EXPECT_FALSE(printed.contains(QStringLiteral("Adults")));
}

// ---- ratio rows

TEST_F(PatientReportTest, RatioCalculationTakesTheDosesAsPrinted) {
  // Each case gives the two dose texts as printed, the digit count and the decimal format (1 for a
  // point, 2 for a comma), and the expected ratio.
  const struct {
    const char *first, *second;
    int16_t digits, decimalFormat;
    const char* ratio;
  } cases[] = {{"12.0", "4.0", 2, 1, "300"},   {"12,0", "4,0", 2, 2, "300"}, {"5.00", "3.75", 3, 1, "133"},
               {"12.0", "0", 2, 1, "-999"},    {"12.0", "", 2, 1, "-999"},   {"high", "4.0", 2, 1, "-999"},
               {"1.5 - 2", "3", 2, 1, "50"},   {"1", "3", 4, 2, "33,33"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " / " << c.second);
    EXPECT_EQ(ReportManager::DoRatioCalculation(QLatin1String(c.first), QLatin1String(c.second), c.digits, c.decimalFormat),
              QLatin1String(c.ratio));
  }
}

// Status 10 and status 15 are each logged under their own error number. Status 30, and status 20
// with FPSA reported in other units than TPSA, are logged as not printed. Every case prints the
// error text in place of the ratio.
TEST_F(PatientReportTest, APairThatGivesNoRatioPrintsTheErrorTextAndIsLogged) {
  const struct {
    int status;
    bool otherUnits;
    int32_t logged;
  } cases[] = {{10, false, kRatioStatus10}, {15, false, kRatioStatus15}, {30, false, kRatioNotPrinted}, {20, true, kRatioNotPrinted}};
  // Cups count up from 10 so that each case has a new sample.
  int cup = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const int sample = data.patient(QStringLiteral("Fir"), cup++, {3, 4});
    ratioPair(sample, resultOf(sample, 4), resultOf(sample, 3), c.status);
    // The units are set in every case, so only the last case has differing units and earlier
    // settings do not leak into later cases.
    data.main().Execute(QStringLiteral("UPDATE Tests SET Tests_ReportingUnits = ? WHERE Tests_ID = 4"),
                        {c.otherUnits ? QStringLiteral("ng/mL") : QStringLiteral("ug/L")});
    // The log holds events from earlier cases, so the check counts only the one entry added by
    // this print.
    const int before = loggedCount(c.logged);
    ReportManager manager;
    manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
    EXPECT_TRUE(modelLines(manager).contains(QStringLiteral("Error FPSA/TPSA =")));
    EXPECT_EQ(loggedCount(c.logged), before + 1);
  }
}

// The second result's digits count when they are fewer, compared as numbers: 9 digits, not "10".
TEST_F(PatientReportTest, SignificantDigitsAreComparedAsNumbers) {
  const int sample = patientWithPair();
  // FPSA gets 10 digits and TPSA 9. Compared as text, "10" sorts before "9" and would be taken as
  // fewer.
  data.main().Execute(QStringLiteral("UPDATE Tests SET Tests_SigDigits = 10 WHERE Tests_ID = 4"));
  data.main().Execute(QStringLiteral("UPDATE Tests SET Tests_SigDigits = 9 WHERE Tests_ID = 3"));
  ReportManager manager;
  manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
  // With 9 significant digits, 5.00 / 3.75 × 100 prints as 133.333333.
  EXPECT_TRUE(modelLines(manager).contains(QStringLiteral("133.333333 FPSA/TPSA ="))) << modelLines(manager).join(QLatin1Char('\n')).toStdString();
}

// Two pairs and other results: other rows, separator, pair 1, ratio, separator, pair 2, ratio. A sample
// whose only results are one pair gets no separator.
TEST_F(PatientReportTest, TheRatioStepOrdersTheRowsOfEachSample) {
  // This sample has one other result (TSH) and two pairs that use the same results in both orders.
  const int both = data.patient(QStringLiteral("Gum"), 20, {1, 3, 4});
  ratioPair(both, resultOf(both, 4), resultOf(both, 3));
  ratioPair(both, resultOf(both, 3), resultOf(both, 4));
  const int pairOnly = data.patient(QStringLiteral("Hazel"), 21, {3, 4});
  ratioPair(pairOnly, resultOf(pairOnly, 4), resultOf(pairOnly, 3));
  ReportManager manager;
  const auto connection = mainConnection();
  // kinds lists each row that CheckForRatioResults returns. A ratio row is marked by Tests_Name
  // "$$$" and carries its label in PatientName and its value in Tests_DefUnits, so it reads
  // "FPSA/TPSA =133".
  auto kinds = [&](int sample) {
    const auto master = ReportQuery::run(connection, QStringLiteral("qryPatLongRpt"), {{QStringLiteral("RecordID"), sample}});
    const auto rows = manager.CheckForRatioResults(master);
    QStringList names;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
      names << (rows->value(QStringLiteral("Tests_Name")).toString() == u"$$$"
                    ? rows->value(QStringLiteral("PatientName")).toString() + rows->value(QStringLiteral("Tests_DefUnits")).toString()
                    : rows->value(QStringLiteral("Tests_Name")).toString());
    return names;
  };
  // The other results come first, then "***" separator rows between blocks. The reversed pair
  // gives 3.75 / 5.00 × 100 = 75, shown with three digits as 75.0.
  EXPECT_EQ(kinds(both), QStringList({"TSH", "***", "FPSA", "TPSA", "FPSA/TPSA =133", "***", "TPSA", "FPSA", "FPSA/TPSA =75.0"}));
  // A sample whose only results are the pair gets no separator.
  EXPECT_EQ(kinds(pairOnly), QStringList({"FPSA", "TPSA", "FPSA/TPSA =133"}));
  const int none = data.patient(QStringLiteral("Ivy"), 22, {1, 2});
  // With no pair, the rows keep the order the query returned.
  EXPECT_EQ(kinds(none), QStringList({"FT4", "TSH"}));
}

// A page of several samples keeps each sample's rows once, in whatever format the report is set up.
TEST_F(PatientReportTest, AShortPageCopiesOnlyEachSamplesOwnRows) {
  // Both passes run, once with the configuration set to long format (1) and once to short (0).
  for (const bool longFormat : {true, false}) {
    SCOPED_TRACE(longFormat);
    data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = ?"), {longFormat ? 1 : 0});
    const int first = data.patient(QStringLiteral("Juniper"), 30, {1, 3, 4});
    ratioPair(first, resultOf(first, 4), resultOf(first, 3));
    const int second = data.patient(QStringLiteral("Kauri"), 31, {2});
    ReportManager manager;
    const auto connection = mainConnection();
    // The short query takes four record ids. The unused ones are 0.
    const auto master = ReportQuery::run(connection, QStringLiteral("qryPatShortRpt"),
                                         {{QStringLiteral("RecordID1"), first}, {QStringLiteral("RecordID2"), second},
                                          {QStringLiteral("RecordID3"), 0}, {QStringLiteral("RecordID4"), 0}});
    const auto rows = manager.CheckForRatioResults(master);
    QStringList names;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
      names << rows->value(QStringLiteral("PS_SamplesID")).toString() + QLatin1Char(':') + rows->value(QStringLiteral("Tests_Name")).toString();
    const QString a = QString::number(first) + QLatin1Char(':');
    const QString b = QString::number(second) + QLatin1Char(':');
    // The first sample's rows appear once: TSH, the separator, the pair and the ratio row. They
    // are followed by the second sample's FT4 row, with no ratio block of its own.
    EXPECT_EQ(names, QStringList({a + "TSH", a + "***", a + "FPSA", a + "TPSA", a + "$$$", b + "FT4"}));
  }
}

TEST_F(PatientReportTest, TheShortPagePrintsTheRatioBlock) {
  // The fixture switches the configuration to the short format before the sample is made.
  data.shortFormat();
  const int sample = patientWithPair();
  ReportManager manager;
  manager.PrintReport(globals::PatientShort, sample, nullptr, 0, 0);
  // The count of printouts is checked only after FlushPatientBuffer, which prints the short page
  // that is still held.
  manager.FlushPatientBuffer();
  ASSERT_EQ(data.printouts().size(), 1);
  const QStringList lines = modelLines(manager);
  EXPECT_EQ(lineStarting(lines, QStringLiteral("FPSA/TPSA")), QStringLiteral("FPSA/TPSA = 133"));
  // In the short page, the dilution comes before the kit lot, which is the reverse of the long
  // report's columns.
  EXPECT_EQ(lineStarting(lines, QStringLiteral("FPSA ")), QStringLiteral("FPSA 5.00 ug/L ADJ,HI 1 2404"));
  EXPECT_TRUE(lastPdfText().contains(QRegularExpression(QStringLiteral("FPSA/TPSA =\\s+133"))));
}

// ---- previous adjustment

TEST_F(PatientReportTest, PreviousAdjustmentTexts) {
  // Demo kit 1 (TSH lot 2401): adjustment 8 accepted with slope 1.04; adjustment 3 only added.
  const struct {
    int16_t calibrators;
    int32_t adjustment;
    const char* text;
  } cases[] = {{1, 20, "1.0400"}, {2, 20, "0.94 - 1.14"}, {3, 20, ""}, {1, 8, "Not available"}, {2, 3, "Not available"}};
  ReportManager manager;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.calibrators << " calibrators, adjustment " << c.adjustment);
    EXPECT_EQ(manager.GetPreviousAdjustment(QStringLiteral("TSH"), 2401, c.calibrators, c.adjustment), QLatin1String(c.text));
  }
  // Decimal format 2 switches the separator to a comma. A fresh manager is used after the change.
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_DecimalFormat = 2"));
  ReportManager european;
  EXPECT_EQ(european.GetPreviousAdjustment(QStringLiteral("TSH"), 2401, 2, 20), QStringLiteral("0,94 - 1,14"));
  // A database that cannot be read gives the same text, never an error.
  testing::ReportFixture::setPath(QStringLiteral("PATH_TO_MAINDB"), data.folderPath(QStringLiteral("missing/none.db")));
  ReportManager lost;
  EXPECT_EQ(lost.GetPreviousAdjustment(QStringLiteral("TSH"), 2401, 1, 20), QStringLiteral("Not available"));
}

}  // namespace
}  // namespace docuforge

namespace docuforge {
namespace {

// Adds range helpers for the tests below. The sample rows come from the shared fixture.
class RangeSubreportTest : public testing::ContentsTest {
 protected:
  // A sixth test with a kit, so that a sample can have more tests than there are range positions.
  void sixthTest() {
    // Test 6 (PRL) gets kit 7 and one 'Women' range, so a sample can carry six tests.
    data.main().Execute(QStringLiteral("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_FullName, Tests_DefUnits, Tests_SigDigits, "
                                       "Tests_ReportingUnits, Tests_ReportingFactor) VALUES (6, 'PRL', 'Prolactin', 'mIU/L', 3, 'mIU/L', 1)"));
    data.main().Execute(QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_Active) VALUES (7, 6, 2406, -1)"));
    data.main().Execute(QStringLiteral("INSERT INTO TestRanges (TR_TestsID, TR_RangeNum, TR_Low, TR_High, TR_Desc) "
                                       "VALUES (6, 1, 50, 500, 'Women')"));
  }
  // Collects the lines printed after the "REFERENCE RANGES" heading up to a page footer. The
  // heading and footer lines themselves are left out.
  static QStringList rangeLines(const ReportManager& manager) {
    QStringList lines;
    bool inRanges = false;
    for (const QString& line : modelLines(manager)) {
      if (line == u"REFERENCE RANGES") inRanges = true;
      else if (line.startsWith(QLatin1String("Demo Laboratory Page"))) inRanges = false;
      else if (inRanges) lines << line;
    }
    return lines;
  }
};

// Each case lists its kits and the expected range lines. Tests are sorted by name, and each test's
// name-and-units line comes before its ranges.
TEST_F(RangeSubreportTest, EachTestUpToFiveGetsItsRangesInTheOrderOfTheTests) {
  const struct {
    QList<int> kits;
    QStringList ranges;
  } cases[] = {
      {{1}, {"TSH mIU/L", "Adults 0.4 - 4", "Children 1 to 6 years 0.7 - 6.4"}},
      {{5, 2, 1},
       {"CORT nmol/L", "Morning (7 to 10 h) 140 - 690", "Afternoon (16 to 20 h) 80 - 480", "FT4 pmol/L", "Adults 10 - 22",
        "TSH mIU/L", "Adults 0.4 - 4", "Children 1 to 6 years 0.7 - 6.4"}},
      {{1, 2, 3, 4, 5},
       {"CORT nmol/L", "Morning (7 to 10 h) 140 - 690", "Afternoon (16 to 20 h) 80 - 480", "FPSA ug/L", "Men 0 - 1", "FT4 pmol/L",
        "Adults 10 - 22", "TPSA ug/L", "Men 0 - 4", "TSH mIU/L", "Adults 0.4 - 4", "Children 1 to 6 years 0.7 - 6.4"}},
  };
  // Cups from 40 keep each case's sample separate.
  int cup = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kits.size());
    const int sample = data.patient(QStringLiteral("Range"), cup++, c.kits);
    ReportManager manager;
    manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
    EXPECT_EQ(rangeLines(manager), c.ranges);
  }
}

// Six tests: five subreports are placed without rows, so no range prints; the test list is read.
TEST_F(RangeSubreportTest, SixTestsPrintNoRanges) {
  sixthTest();
  const int sample = data.patient(QStringLiteral("Six"), 50, {1, 2, 3, 4, 5});
  // Adds a PRL result on kit 7 as the sixth test.
  data.result(sample, 7, 120, 9000);
  ReportManager manager;
  manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
  // Any line left in the range area may be blank, but it must not hold a low-to-high range.
  for (const QString& line : rangeLines(manager)) EXPECT_TRUE(line.trimmed().isEmpty() || !line.contains(QLatin1String(" - "))) << line.toStdString();
  // The six test ids are still read, even though no range prints.
  EXPECT_EQ(manager.rangeSubreports().testIDs().size(), 6u);
  EXPECT_TRUE(lineStarting(modelLines(manager), QStringLiteral("PRL ")).startsWith(QStringLiteral("PRL ")));
}

// Record id 0 prints the lowest patient sample; without any patient sample the ranges of the last
// long report stay, and a first report without one fails.
TEST_F(RangeSubreportTest, RecordZeroTakesTheLowestPatientSample) {
  ReportManager manager;
  // With no patient sample yet, record 0 fails with the report error.
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { manager.PrintReport(globals::PatientLong, 0, nullptr, 0, 0); }), kReportError);
  const int first = data.patient(QStringLiteral("Lowest"), 60, {2});
  data.patient(QStringLiteral("Higher"), 61, {1});
  // Record 0 now picks the sample with the lowest id, which is the one created first (FT4 only),
  // not the one with the lower-sorting name.
  manager.PrintReport(globals::PatientLong, 0, nullptr, 0, 0);
  EXPECT_TRUE(modelLines(manager).contains(QStringLiteral("NAME Lowest, Pat")));
  EXPECT_EQ(rangeLines(manager), QStringList({"FT4 pmol/L", "Adults 10 - 22"}));
  (void)first;
}

}  // namespace
}  // namespace docuforge

namespace docuforge {
namespace {

using RatioFailureTest = testing::ContentsTest;

// A ratio step that fails is written to the event table and the rows print as they came.
TEST_F(RatioFailureTest, AFailingRatioStepIsLoggedAndTheRowsPrintWithoutBlocks) {
  // Both cases make the ratio step fail by hiding a stored query. One runs the long report and the
  // other the short page.
  const struct {
    const char* query;
    bool shortFormat;
    const char* source;
  } cases[] = {{"qryRatioResults", false, "ReportManager::GetDataSubset"}, {"qryPatShort", true, "ReportManager::GetDataSubset"}};
  int cup = 70;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = ?"), {c.shortFormat ? 0 : 1});
    const int sample = data.patient(QStringLiteral("Lime"), cup++, {1, 3, 4});
    ratioPair(sample, resultOf(sample, 4), resultOf(sample, 3));
    // The stored query is renamed so that the ratio step cannot find it. The original name is
    // restored after the print so the next case finds it again.
    data.main().Execute(QStringLiteral("UPDATE StoredQueries SET Name = 'gone' WHERE Name = ?"), {QLatin1String(c.query)});
    ReportManager manager;
    manager.PrintReport(c.shortFormat ? globals::PatientShort : globals::PatientLong, sample, nullptr, 0, 0);
    // The flush prints the held short page. It is also called in the long case.
    manager.FlushPatientBuffer();
    data.main().Execute(QStringLiteral("UPDATE StoredQueries SET Name = ? WHERE Name = 'gone'"), {QLatin1String(c.query)});
    const QStringList lines = modelLines(manager);
    // No ratio row prints, but the pair's FPSA row still prints with its value.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("FPSA/TPSA"))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lineStarting(lines, QStringLiteral("FPSA ")).startsWith(QStringLiteral("FPSA 5.00")));
    // Exactly one event must be logged for this sample, with the sample id as the additional
    // string and GetDataSubset as the source.
    EXPECT_EQ(data.errors()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ? AND Source = ? AND AdditionalString = ?"),
                          {kRatioStepFailed, QLatin1String(c.source), QString::number(sample)})
                  .toInt(),
              1);
  }
}

}  // namespace
}  // namespace docuforge
