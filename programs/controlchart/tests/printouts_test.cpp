// The two print-outs through the report kit's printer choice, read back with pdftotext: the QC data
// print-out with its fourteen parameters and the rows in the order given, and the chart's own page.
// Without a printer both fail with the print-out's number.
#include "programs/controlchart/chartcontent.h"
#include "programs/controlchart/chartprintout.h"
#include "programs/controlchart/qcreport.h"
#include "programs/controlchart/trendscopeerrors.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fullfolder.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/reportdocument.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace trendscope;
using strongbox::testsupport::StrongboxTestDatabase;

namespace {

// QApplication keeps a reference to argc, so argc and argv live at namespace scope for the whole
// run.
int argc = 1;
char programName[] = "printouts_tests";
char* argv[] = {programName, nullptr};

// Runs pdftotext with -layout, writing to standard output ("-"), and answers an empty text if it
// takes more than a minute. pdftotext ends each page with a form feed, which the one-page test
// counts.
QString pdfText(const QString& path) {
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  if (!pdftotext.waitForFinished(60000)) return {};
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Gives each declared parameter the text "<name>", so its presence in the PDF can be found by
// searching the text. Four of them get real values instead.
QCReport::Parameters parameters() {
  QCReport::Parameters values;
  for (const QString& name : QCReport::parameterNames()) values[name] = QStringLiteral("<%1>").arg(name);
  values[QStringLiteral("Top Title")] = QStringLiteral("TSH Control 1 Lot 42 Level 1");
  values[QStringLiteral("Lab Name")] = QStringLiteral("Central Lab");
  values[QStringLiteral("Serial Number")] = QStringLiteral("SN 10234");
  values[QStringLiteral("QCReport")] = QStringLiteral("QC Report");
  return values;
}

// Builds a table with the grid's nine shown columns, one row per list in the given order, and
// moves back to the first row before it is handed over.
reporting::DataTable rows(const std::vector<QStringList>& cells) {
  reporting::DataTable table({"Included", "TimeDateResulted", "Result", "Z", "KitLot", "AgnLot", "TimeDateAdjustment",
                              "OperatorID", "Comment"});
  for (const QStringList& row : cells) {
    QVariantList values;
    for (const QString& cell : row) values << cell;
    table.appendRow(values);
  }
  table.MoveFirst();
  return table;
}

class Printouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // Each test prints into its own temporary folder. The layouts path needs its trailing slash.
  void SetUp() override {
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), printFolder.path());
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_REPORTS"),
                                      QStringLiteral(VL_REPORT_LAYOUTS) + QLatin1Char('/'));
  }
  StrongboxTestDatabase db;  // the settings file of the test's own
  // The temporary folder and the PDFs in it are removed when the test ends.
  QTemporaryDir printFolder;
};

}  // namespace

TEST_F(Printouts, TheReportSetsOnlyTheParametersItDeclaresByTheirExactName) {
  reporting::ReportDocument report;
  report.LoadLayout(QStringLiteral(VL_REPORT_LAYOUTS "/QCReport.rpx"));
  // The layout declares exactly 14 fields, one for each parameter name.
  EXPECT_EQ(report.Fields().Count(), 14);
  for (const QString& name : QCReport::parameterNames()) EXPECT_TRUE(report.Fields().contains(name)) << name.toStdString();
  // A field that is not among the parameter names must keep the value it had.
  report.Fields().Add(QStringLiteral("Other"));
  report.Fields().setValue(QStringLiteral("Other"), QStringLiteral("kept"));
  report.Fields().Add(QStringLiteral("top title "));  // not the exact name
  QCReport::LoadParameters(report, parameters());
  EXPECT_EQ(report.Fields().value(QStringLiteral("Top Title")).toString(), QStringLiteral("TSH Control 1 Lot 42 Level 1"));
  EXPECT_EQ(report.Fields().value(QStringLiteral("Comment")).toString(), QStringLiteral("<Comment>"));
  EXPECT_EQ(report.Fields().value(QStringLiteral("Other")).toString(), QStringLiteral("kept"));
  // The near-miss name gets no value, so names are matched exactly, with case and spaces counting.
  EXPECT_FALSE(report.Fields().value(QStringLiteral("top title ")).isValid());
}

TEST_F(Printouts, TheDataPrintOutShowsTheParametersAndTheRowsInTheirOrder) {
  const QString path = QCReport::Print(
      rows({{"+", "12/04/2026 09:10", "95.00", "-0.50", "2", "3", "12/01/2026", "lab1", "Reagent"},
            {"-", "12/01/2026 10:00", "99.25", "-0.08", "10", "11", "12/01/2026", "lab2", "Pipetting"},
            {"-", "12/02/2026 11:30", "150.00", "5.00", "100", "101", "12/01/2026", "lab1", ""}}),
      parameters());
  // Print answers the path of the PDF it wrote.
  ASSERT_TRUE(path.endsWith(QStringLiteral(".pdf"))) << path.toStdString();
  const QString text = pdfText(path);
  for (const char* expected : {"QC Report", "TSH Control 1 Lot 42 Level 1", "Central Lab", "SN 10234", "<Bottom Title>",
                               "<Included>", "<TimeDateResulted>", "<Result>", "<Z>", "<KitLot>", "<AgnLot>",
                               "<TimeDateAdjustment>", "<OperatorID>", "<Comment>"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // The rows are checked for order by where their times appear in the extracted text.
  const qsizetype first = text.indexOf(QStringLiteral("12/04/2026 09:10"));
  const qsizetype second = text.indexOf(QStringLiteral("12/01/2026 10:00"));
  const qsizetype third = text.indexOf(QStringLiteral("12/02/2026 11:30"));
  ASSERT_GE(first, 0);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_TRUE(text.contains(QStringLiteral("Pipetting")));
}

TEST_F(Printouts, TheChartPrintsOnOnePage) {
  ChartModel model;
  model.topTitle = QStringLiteral("TSH Control 1 Lot 42 Level 1");
  // The bands and the value axis are built from 100 and 10. The label "140.0" must reach the page.
  model.bands = standardBands(100, 10);
  setValueAxis(model, 100, 10);
  model.yLabels = {{60, QStringLiteral("60.0")}, {140, QStringLiteral("140.0")}};
  const QString path = ChartPrintout::Print(model, model.topTitle);
  const QString text = pdfText(path);
  EXPECT_TRUE(text.contains(QStringLiteral("TSH Control 1 Lot 42 Level 1"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("140.0")));
  // Exactly one form feed means exactly one page.
  EXPECT_EQ(text.count(QLatin1Char('\f')), 1);
}

TEST_F(Printouts, WithoutAUsablePrinterBothFailWithThePrintOutsNumber) {
  QTemporaryDir blocked;
  // A plain file sits where the print folder should be, so no PDF can be written there.
  const QString file = QDir(blocked.path()).filePath(QStringLiteral("not-a-folder"));
  QFile plain(file);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), file);
  try {
    // An empty table still fails, so the failure comes from the printer and not from the rows.
    QCReport::Print(rows({}), parameters());
    ADD_FAILURE() << "printed without a printer";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), TrendscopeError::PrintFailed);
  }
  try {
    ChartPrintout::Print(ChartModel{}, QString());
    ADD_FAILURE() << "printed without a printer";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), TrendscopeError::PrintFailed);
  }
}

// Both print-outs into a folder on a full disk: refused with the print-out's number, the file named
// with the reason, no partial PDF left; with room again both print.
TEST_F(Printouts, OnAFullDiskBothAreRefusedAndLeaveNoPartialPdf) {
  platform::testing::FullFolder full;
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), full.path());
  ChartModel model;
  model.topTitle = QStringLiteral("TSH Control 1 Lot 42 Level 1");
  // Both print-outs are kept as callables so the same refusal and success checks run over each.
  const std::function<QString()> printouts[] = {
      [] { return QCReport::Print(rows({}), parameters()); },
      [&] { return ChartPrintout::Print(model, model.topTitle); },
  };
  // The folder's disk is filled only after the setting points to it.
  full.fill();
  for (const auto& print : printouts) {
    try {
      print();
      ADD_FAILURE() << "printed on a full disk";
    } catch (const platform::Error& error) {
      EXPECT_EQ(error.number(), TrendscopeError::PrintFailed);
      EXPECT_TRUE(error.description().contains(full.path())) << error.description().toStdString();
      EXPECT_TRUE(error.description().contains(QStringLiteral("cannot be written: the disk is full"))) << error.description().toStdString();
    }
  }
  // A refused print-out leaves no file behind, not even a partial PDF.
  EXPECT_EQ(full.entries(), QStringList());

  full.free();
  for (const auto& print : printouts) EXPECT_FALSE(pdfText(print()).isEmpty());
  // With room again, each print-out leaves exactly one PDF, two in all.
  EXPECT_EQ(full.entries().size(), 2);
}
