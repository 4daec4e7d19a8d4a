// The preview run of the long patient layout: the first patient sample of the main database through
// the report writer's rows, the page header's stamp and laboratory name, the eighteen fields; errors
// are kept for the editor, never passed over; a Null column shows empty; a failing row ends the data.
#include "programs/layouteditor/previewreport.h"

#include <QRegularExpression>

#include "platform/core/variantconvert.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/reportdocument.h"
#include "programs/layouteditor/layoutfile.h"
#include "programs/layouteditor/layoutsmitherrors.h"
#include "programs/layouteditor/tests/editorfixture.h"
#include "reports/docuforgeerrors.h"
#include "reports/patientlongrows.h"
#include "reports/reportmanager.h"

namespace layoutsmith {
namespace {

using docuforge::testing::lineStarting;

class PreviewReportTest : public testing::EditorTest {
 protected:
  std::shared_ptr<docuforge::ReportManager> manager;
  reporting::ReportDocument report;
  std::unique_ptr<PreviewReport> preview;

  void SetUp() override {
    EditorTest::SetUp();
    manager = std::make_shared<docuforge::ReportManager>();
    preview = std::make_unique<PreviewReport>(report, PreviewReport::fromManager(manager));
    report.setEvents(preview.get());
  }
  // One preview run as the editor makes it: the layout, an empty field list, the run.
  QStringList run() {
    report.setLayout(LayoutFile(layoutsFolder()).load());
    report.Fields().clear();
    report.Run();
    QStringList lines;
    for (const reporting::Page& page : report.pages().pages) lines << page.lines();
    return lines;
  }
  // A preview whose report rows are the report writer's, changed by `change` before the run reads them.
  void readRowsThrough(std::function<std::shared_ptr<reporting::DataTable>(std::shared_ptr<reporting::DataTable>)> change) {
    PreviewReport::Source source = PreviewReport::fromManager(manager);
    source.reportRows = [read = source.reportRows, change] { return change(read()); };
    preview = std::make_unique<PreviewReport>(report, source);
    report.setEvents(preview.get());
  }
  static QStringList resultRows(const QStringList& lines) {
    QStringList rows;
    for (const QString& line : lines)
      if (QRegularExpression(QStringLiteral("^(TSH|FT4|TPSA|FPSA|CORT) |FPSA/TPSA")).match(line).hasMatch()) rows << line;
    return rows;
  }
  QString errorsText() const {
    QStringList texts;
    for (const auto& error : preview->errors()) texts << QStringLiteral("%1 %2 %3").arg(error.number).arg(error.source, error.description);
    return texts.join(QLatin1Char('\n'));
  }
};

TEST_F(PreviewReportTest, ThePreviewShowsEveryResultRowOfTheFirstPatientSampleWithItsPatientFields) {
  const int first = patientWithPair();
  data.main().Execute(QStringLiteral("UPDATE PatientSamples SET PS_Sex = 2, PS_Physician = 'Dr Birch', PS_Comments = 'Fasting', "
                                     "PS_DOB = 25000 WHERE PS_SamplesID = ?"),
                      {first});
  patientWithPair(QStringLiteral("Birch"), 2);  // a later sample: not previewed
  const QStringList lines = run();
  const QString all = lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(preview->errors().empty()) << errorsText().toStdString();
  // The rows as the report writer's query gives them (by test name): the ratio pair's two results are
  // rows like any other, and no ratio row is made (the preview reads no ratio block).
  EXPECT_EQ(resultRows(lines), QStringList({"FPSA 5.00 ug/L ADJ,HI 2404 1 4000", "FT4 2.50 pmol/L ADJ,LOW 2402 1 2000",
                                            "TPSA 3.75 ug/L ADJ 2403 1 3000", "TSH 1.25 mIU/L ADJ 2401 1 1000"}))
      << all.toStdString();
  for (const char* expected : {"NAME Ash, Pat", "ACCESSION NUMBER P-1", "PATIENT ID ID1", "SEX Female", "PHYSICIAN Dr Birch",
                               "DATE OF BIRTH 1968/06/11", "COMMENTS Fasting", "SAMPLE CUP 1"})
    EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " not in\n" << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("Birch, Pat"))) << all.toStdString();
  // Every row stamps the header's date label with the date and time alone; the laboratory name both ends.
  EXPECT_EQ(lineStarting(lines, QStringLiteral("Demo Laboratory 2026")), QStringLiteral("Demo Laboratory 2026/03/14 09:30:00"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Demo Laboratory Page 1 / 1"))) << all.toStdString();
  EXPECT_EQ(report.Fields().names(), docuforge::PatientLongRows::fieldNames());
  ASSERT_TRUE(preview->reportData());
  EXPECT_TRUE(preview->reportData()->IsEOF());
}

TEST_F(PreviewReportTest, UnitsComeFromTheTestsUnitColumns) {
  const struct {
    QVariant rptUnits;
    const char* shown;
  } cases[] = {{1, "ALT"}, {0, "mIU/L"}, {2, "mIU/L"}, {QVariant(), "mIU/L"}};
  data.patient(QStringLiteral("Ash"), 1, {1});
  data.main().Execute(QStringLiteral("UPDATE Tests SET Tests_AltUnits = 'ALT' WHERE Tests_Name = 'TSH'"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    data.main().Execute(QStringLiteral("UPDATE Tests SET Tests_RptUnits = ? WHERE Tests_Name = 'TSH'"), {c.rptUnits});
    run();
    EXPECT_EQ(report.Fields().value(QStringLiteral("Tests_RptUnits")).toString(), QLatin1String(c.shown));
  }
}

TEST_F(PreviewReportTest, ANullColumnShowsEmptyNotThePreviousRowsValue) {
  patientWithPair();
  // The second row of the sample with its name, answer and lot Null: the rows as the report start read them.
  readRowsThrough([](std::shared_ptr<reporting::DataTable> rows) {
    rows->MoveNext();
    for (const char* column : {"PatientName", "Res_CalcAnswer", "Kits_LotNum", "PS_Physician"})
      rows->setValue(QLatin1String(column), platform::VariantConvert::null());
    rows->MoveFirst();
    return rows;
  });
  report.setLayout(LayoutFile(layoutsFolder()).load());
  report.Fields().clear();
  preview->ReportStart();
  preview->DataInitialize();
  bool eof = true;
  preview->FetchData(eof);
  ASSERT_FALSE(eof);
  EXPECT_EQ(report.Fields().value(QStringLiteral("PatientName")).toString(), QStringLiteral("Ash, Pat"));
  EXPECT_EQ(report.Fields().value(QStringLiteral("Res_CalcAnswer")).toString(), QStringLiteral("5.00"));
  EXPECT_EQ(report.Fields().value(QStringLiteral("Flags")).toString(), QStringLiteral("ADJ,HI"));
  eof = true;
  preview->FetchData(eof);
  ASSERT_FALSE(eof);
  for (const char* field : {"PatientName", "Res_CalcAnswer", "Flags", "Kits_LotNum", "PS_Physician"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(report.Fields().value(QLatin1String(field)).toString(), QString());
  }
  EXPECT_EQ(report.Fields().value(QStringLiteral("Tests_Name")).toString(), QStringLiteral("FT4"));
  EXPECT_TRUE(preview->errors().empty()) << errorsText().toStdString();
}

TEST_F(PreviewReportTest, ARowThatFailsEndsTheDataWithTheErrorKept) {
  patientWithPair();
  // Rows without the patient name column: the first row fails, and the run ends instead of asking
  // for the same row again.
  readRowsThrough([](std::shared_ptr<reporting::DataTable> full) {
    QStringList columns = full->columns();
    columns.removeAll(QStringLiteral("PatientName"));
    auto rows = std::make_shared<reporting::DataTable>(columns);
    for (int i = 0; i < full->rowCount(); ++i) {
      QVariantList values;
      for (const QString& column : columns) values << full->row(i).at(full->columnIndex(column));
      rows->appendRow(values);
    }
    rows->MoveFirst();
    return rows;
  });
  const QStringList lines = run();
  EXPECT_TRUE(resultRows(lines).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(preview->errors().size(), 1u) << errorsText().toStdString();
  EXPECT_EQ(preview->errors().front().number, platform::RuntimeError::ItemNotFound);
  EXPECT_TRUE(preview->errors().front().source.endsWith(QStringLiteral("|EditReport::FetchData"))) << errorsText().toStdString();
  EXPECT_EQ(preview->reportData()->position(), 0);
}

TEST_F(PreviewReportTest, WithoutAPatientSampleThereAreNoRowsAndTheHeaderIsStillStamped) {
  const QStringList lines = run();
  EXPECT_TRUE(resultRows(lines).isEmpty());
  EXPECT_TRUE(preview->errors().empty()) << errorsText().toStdString();
  ASSERT_TRUE(preview->reportData());
  EXPECT_EQ(preview->reportData()->rowCount(), 0);
  // The layout's own caption, "-", the date and the time: no row came to replace the stamp.
  EXPECT_EQ(lineStarting(lines, QStringLiteral("Demo Laboratory")), QStringLiteral("Demo Laboratory Printed-2026/03/14 09:30:00"));
}

// The report writer's failure (here: no main database) is kept with its trail.
TEST_F(PreviewReportTest, AReportWriterThatFailsIsKeptAsTheRunsError) {
  data.patient(QStringLiteral("Ash"), 1, {1});
  docuforge::testing::ReportFixture::setPath(QStringLiteral("PATH_TO_MAINDB"), data.folderPath(QStringLiteral("missing/main.db")));
  manager = std::make_shared<docuforge::ReportManager>();
  preview = std::make_unique<PreviewReport>(report, PreviewReport::fromManager(manager));
  report.setEvents(preview.get());
  const QStringList lines = run();
  EXPECT_TRUE(resultRows(lines).isEmpty());
  ASSERT_FALSE(preview->errors().empty());
  EXPECT_EQ(preview->errors().front().number, docuforge::kPrintingError);
  EXPECT_TRUE(preview->errors().front().source.contains(QStringLiteral("ReportManager::Get Recordset|EditReport::ReportStart")))
      << errorsText().toStdString();
  EXPECT_EQ(preview->reportData(), nullptr);
  // Without the configuration row the header keeps its layout captions.
  EXPECT_EQ(lineStarting(lines, QStringLiteral("Laboratory")), QStringLiteral("Laboratory Printed")) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PreviewReportTest, EachRunReadsAnewAndStampsOnce) {
  data.patient(QStringLiteral("Ash"), 1, {1});
  run();
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_CompName = 'Hill Lab', IC_DateFormat = 2"));
  data.main().Execute(QStringLiteral("UPDATE PatientSamples SET PS_LName = 'Oak'"));
  const QStringList lines = run();
  const QString all = lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(all.contains(QStringLiteral("NAME Oak, Pat"))) << all.toStdString();
  EXPECT_EQ(lineStarting(lines, QStringLiteral("Hill Lab")), QStringLiteral("Hill Lab 14/03/2026 09:30:00"));
  EXPECT_EQ(report.Fields().names(), docuforge::PatientLongRows::fieldNames());
  EXPECT_EQ(report.Fields().value(QStringLiteral("Range")), QVariant());
}

TEST_F(PreviewReportTest, TheKitsErrorsAreKeptAndTheKitShowsNone) {
  bool cancelDisplay = false;
  preview->Error(438, QStringLiteral("Object doesn't support this property"), 438, QStringLiteral("ReportDocument"), QString(), 0,
                 cancelDisplay);
  EXPECT_TRUE(cancelDisplay);
  ASSERT_EQ(preview->errors().size(), 1u);
  EXPECT_EQ(preview->errors().front().source, QStringLiteral("ReportDocument|EditReport::Error"));
  EXPECT_EQ(preview->errors().front().description, QStringLiteral("Object doesn't support this property"));
}

}  // namespace
}  // namespace layoutsmith
