// The printed export: the gathered rows in their sorted order on the export report, read back from
// the PDF with pdftotext.
#include "programs/export/exportprinter.h"

#include "programs/export/exportfile.h"
#include "programs/export/exportrowgatherer.h"
#include "programs/export/tests/exportfixture.h"
#include "programs/export/tests/fakeresultformatter.h"

#include <QRegularExpression>

namespace outfeed::testing {
namespace {

// ExportFixture supplies the helpers used below, such as patient, result, at, setPath, printouts
// and pdfText; this subclass only names the suite.
class ExportPrinterTest : public ExportFixture {};

// Patients are made in the order Cedar, Ash, Birch with cups 10+i and accessions ACC-i. Sorting on
// column 0 must therefore put Ash (i = 1) first, and its row carries the script's answer "1.5" and
// flag "HI" joined as "1.5-HI".
TEST_F(ExportPrinterTest, ThePrintedExportHoldsTheRowsInTheirSortedOrderWithTheRange) {
  auto script = std::make_shared<FakeResultFormatter::Script>();
  const QStringList names{"Cedar", "Ash", "Birch"};
  for (int i = 0; i < names.size(); ++i) {
    const int id = patient(names[i], QStringLiteral("Pat"), 10 + i, QStringLiteral("ACC-%1").arg(i), at(14, 8, i));
    const int res = result(id, 1, 1, 1000 + i, at(14, 10, i));
    script->answers[res] = {QStringLiteral("%1.5").arg(i), QStringLiteral("HI"), QStringLiteral("mIU/L"), true};
  }
  ExportRowGatherer gatherer(std::make_unique<FakeResultFormatter>(script));
  ExportList list;
  // Kind 1 takes patients only, test tag 0 takes every test, and sort 0 orders by name.
  ASSERT_TRUE(gatherer.GetSampleRecords({at(14, 0), at(14, 23, 59), 1, 0, {}, 0}, list));
  list.Sort(SortColumnFor(0));
  ExportToPrinter(PopulateCollection(list, true, globals::US_DECIMAL), at(14, 0), at(14, 23, 59));
  ASSERT_EQ(printouts().size(), 1);
  const QString text = pdfText(printouts().last());
  const QStringList expected{"TSH\\s+2401\\s+2026/03/14\\s+10:01:00\\s+ACC-1\\s+Ash, Pat\\s+11\\s+1\\s+1\\.5-HI\\s+mIU/L\\s+1001",
                             "ACC-2\\s+Birch, Pat", "ACC-0\\s+Cedar, Pat"};
  // Each pattern is searched from where the previous match ended, so the rows must come in the
  // order Ash, Birch, Cedar.
  qsizetype from = 0;
  for (const QString& pattern : expected) {
    SCOPED_TRACE(pattern.toStdString());
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text, from);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    from = match.capturedEnd();
  }
  // The start of the range must be printed too, as date and time.
  EXPECT_TRUE(text.contains(QStringLiteral("2026/03/14 00:00:00"))) << text.toStdString();
}

// Pointing the reports path at an empty folder leaves the writer without its layout. The thrown
// error must keep the writer's own description, which names that folder, and add the export step
// at the end of its source.
TEST_F(ExportPrinterTest, AFailureOfTheReportWriterComesBackWithTheExportStep) {
  setPath(QStringLiteral("PATH_TO_REPORTS"), folderPath(QStringLiteral("no-layouts/")));
  docuforge::udtExport record;
  record.sTestCode = QStringLiteral("TSH");
  try {
    ExportToPrinter({record}, 0, 0);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|frmExport::ExportToPrinter"))) << error.source().toStdString();
    // What the writer knows more comes with it: the layout file it could not read.
    EXPECT_TRUE(error.description().contains(folderPath(QStringLiteral("no-layouts/")))) << error.description().toStdString();
  }
}

}  // namespace
}  // namespace outfeed::testing
