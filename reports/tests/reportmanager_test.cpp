#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/fullfolder.h"
#include "reports/docuforgeerrors.h"
#include "reports/reportmanager.h"
#include "reports/tests/reportfixture.h"

namespace docuforge {
namespace {

using platform::testing::caughtError;
using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;

class ReportManagerTest : public ::testing::Test {
 protected:
  testing::ReportFixture data;

  // A layout of the report in `layouts`, read from there from now on: each row prints its test and a
  // value whose expression fails while the report runs (a type mismatch).
  static bool useLayoutWithABadValue(const QTemporaryDir& layouts, const QString& report) {
    QSaveFile layout(layouts.filePath(report + QStringLiteral(".rpx")));
    if (!layout.open(QIODevice::WriteOnly)) return false;
    layout.write(QStringLiteral(
                     "<report name=\"%1\" version=\"1\"><section name=\"Detail\" height=\"5\"><datacontrol name=\"datReport\"/>"
                     "<textbox name=\"txtTest\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" field=\"Tests_Name\"/>"
                     "<textbox name=\"txtBad\" x=\"50\" y=\"0\" width=\"40\" height=\"5\" "
                     "value=\"vbFormatter.FormatDate(&quot;soon [today]&quot;, 1, 1)\"/></section></report>")
                     .arg(report)
                     .toUtf8());
    if (!layout.commit()) return false;
    testing::ReportFixture::setPath(QStringLiteral("PATH_TO_REPORTS"), layouts.path() + QLatin1Char('/'));
    return true;
  }

  QString lastPdfText() {
    const QStringList files = data.printouts();
    return files.isEmpty() ? QString() : testing::ReportFixture::pdfText(files.last());
  }
};

// The reports that read a stored query print their rows: checked in the PDF and in the page model.
TEST_F(ReportManagerTest, EachStoredQueryReportPrintsItsRows) {
  const struct {
    globals::enumReportName report;
    int (testing::ReportFixture::*make)();
    QStringList printed;  // texts on the page
  } cases[] = {
      {globals::Control, &testing::ReportFixture::control,
       {"CONTROL REPORT", "Demo Laboratory", "Thyroid Control", "TC2411", "C-31", "TSH", "8.12", "352000", "FT4", "41.5",
        "Page 1 of 1"}},
      {globals::Verifier, &testing::ReportFixture::verifier,
       {"VERIFIER REPORT", "VR77", "V-40", "TSH", "3.02", "2.5 - 3.5", "141000"}},
      {globals::AdjustorReport, &testing::ReportFixture::adjustment,
       {"ADJUSTMENT REPORT", "Thyroid stimulating hormone", "2401", "1.0400", "120.0000", "Adjustor lot:", "5101", "4301",
        "620003", "A-2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ReportManager::ConvertReportName(c.report).toStdString());
    const int record = (data.*c.make)();
    ReportManager manager;
    manager.PrintReport(c.report, record, nullptr, 0, 0);
    const QString text = lastPdfText();
    const QStringList model = manager.lastPrintedPages().pages.at(0).lines();
    for (const QString& expected : c.printed) {
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " not in\n" << text.toStdString();
      EXPECT_TRUE(model.join(QLatin1Char('\n')).contains(expected)) << expected.toStdString();
    }
    EXPECT_EQ(manager.lastPrintout(), data.printouts().last());
  }
}

// Told before the file is there: the records the report carries, where it goes and the file's name,
// which is the file then written whole; a folder gives no job's number.
TEST_F(ReportManagerTest, ThePrintBeginningIsToldTheRecordsAndTheFilesNameBeforeTheFileIsWritten) {
  for (const auto& [report, make] : {std::pair{globals::Control, &testing::ReportFixture::control},
                                     std::pair{globals::AdjustorReport, &testing::ReportFixture::adjustment}}) {
    SCOPED_TRACE(ReportManager::ConvertReportName(report).toStdString());
    const int record = (data.*make)();
    ReportManager manager;
    QStringList told;
    manager.SetPrintBeginning([&](globals::enumReportName printed, const std::vector<int32_t>& keys,
                                  const reporting::PrintDestination& where, const QString& name, std::optional<int> queueJob) {
      told << QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(printed)
                  .arg(keys.size() == 1 ? keys.front() : -1)
                  .arg(where.name)
                  .arg(QFile::exists(name))
                  .arg(queueJob.value_or(0));
      told << name;
    });
    manager.PrintReport(report, record, nullptr, 0, 0);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], QStringLiteral("%1 %2 %3 0 0").arg(report).arg(record).arg(manager.LastDestination()->name));
    EXPECT_EQ(told[1], manager.lastPrintout());
    EXPECT_TRUE(QFile::exists(told[1]));
  }
}

TEST_F(ReportManagerTest, TheRowsOfAControlReportStandInTheirColumns) {
  const int sample = data.control();
  ReportManager manager;
  manager.PrintReport(globals::Control, sample, nullptr, 0, 0);
  const reporting::Page& page = manager.lastPrintedPages().pages.at(0);
  QStringList rows;
  for (const QString& line : page.lines())
    if (line.startsWith(QLatin1String("TSH")) || line.startsWith(QLatin1String("FT4"))) rows << line;
  // Test, kit lot, result, units, CPS, mean, SD, range, z-score, time analysed.
  EXPECT_EQ(rows, QStringList({"FT4 2402 41.5 pmol/L 88000 40.00 2.50 32.5 - 47.5 0.60 10:15:00",
                               "TSH 2401 8.12 mIU/L 352000 8.00 0.50 6.5 - 9.5 0.24 10:15:00"}));
}

TEST_F(ReportManagerTest, FourShortPatientSamplesPrintOnOnePage) {
  data.shortFormat();
  ReportManager manager;
  const QStringList names{"Ash", "Birch", "Cedar", "Dogwood"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    manager.PrintReport(globals::PatientShort, data.patient(names[i], i + 1, {1}), nullptr, 0, 0);
    EXPECT_EQ(data.printouts().size(), i < 3 ? 0 : 1);
  }
  const QString text = lastPdfText();
  for (const QString& name : names) EXPECT_TRUE(text.contains(name + QStringLiteral(", Pat"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("PATIENT REPORT")));
  // Result, units and flags come from the result formatter: no adjustment is recorded for these results.
  EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("TSH +1\\.25 +mIU/L +ADJ"))), 4) << text.toStdString();
  EXPECT_EQ(manager.bufferedPatients(), 0);
  // Named after its samples (the first three, and how many more), as a print job is: a lab reading a
  // printer queue sees which samples a page holds.
  const QString file = QFileInfo(data.printouts().last()).fileName();
  EXPECT_TRUE(file.startsWith(QStringLiteral("PatientShort-P-1_P-2_P-3_and-1-more-"))) << file.toStdString();
}

TEST_F(ReportManagerTest, ThreeSamplesWithMoreThanSixTestsFillAPage) {
  data.shortFormat();
  ReportManager manager;
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Elm"), 1, {1, 2, 3}), nullptr, 0, 0);
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Fir"), 2, {1, 2}), nullptr, 0, 0);
  EXPECT_TRUE(data.printouts().isEmpty());
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Gum"), 3, {1, 2}), nullptr, 0, 0);
  ASSERT_EQ(data.printouts().size(), 1);
  const QString text = lastPdfText();
  EXPECT_TRUE(text.contains(QStringLiteral("Elm, Pat")) && text.contains(QStringLiteral("Gum, Pat")));
  EXPECT_EQ(text.count(QStringLiteral("TSH")), 3);
  const QString file = QFileInfo(data.printouts().last()).fileName();
  EXPECT_TRUE(file.startsWith(QStringLiteral("PatientShort-P-1_P-2_P-3-2"))) << file.toStdString();
}

TEST_F(ReportManagerTest, APartlyFilledPagePrintsOnTheTickAfterTheLimit) {
  data.shortFormat();
  ReportManager manager;
  manager.NumberOfCycles(60, 2);  // 2 minutes of 60-second cycles
  ASSERT_EQ(manager.cycleLimit(), 2);
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Hazel"), 1, {1}), nullptr, 0, 0);
  manager.TimerUpdate();
  manager.TimerUpdate();
  EXPECT_TRUE(data.printouts().isEmpty());
  manager.TimerUpdate();  // limit + 1
  ASSERT_EQ(data.printouts().size(), 1);
  EXPECT_TRUE(lastPdfText().contains(QStringLiteral("Hazel, Pat")));
  for (int tick = 0; tick < 6; ++tick) manager.TimerUpdate();
  EXPECT_EQ(data.printouts().size(), 1);  // nothing left to print
}

TEST_F(ReportManagerTest, AFlushPrintsTheWaitingPageAndAnEmptyFlushPrintsNothing) {
  data.shortFormat();
  ReportManager manager;
  manager.FlushPatientBuffer();
  EXPECT_TRUE(data.printouts().isEmpty());
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Ivy"), 1, {1}), nullptr, 0, 0);
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Juniper"), 2, {2}), nullptr, 0, 0);
  manager.FlushPatientBuffer();
  ASSERT_EQ(data.printouts().size(), 1);
  const QString text = lastPdfText();
  EXPECT_TRUE(text.contains(QStringLiteral("Ivy, Pat")) && text.contains(QStringLiteral("Juniper, Pat")));
  EXPECT_EQ(manager.cycleCount(), 0);
}

using Told = std::vector<std::pair<globals::enumReportName, std::vector<int32_t>>>;

// Once a patient report is written whole the writer says which samples it carried (its owner notes
// them as printed only then); a page that could not be written says nothing and keeps its samples.
TEST_F(ReportManagerTest, EachPatientReportWrittenWholeSaysWhichSamplesItCarried) {
  data.shortFormat();
  ReportManager manager;
  Told told;
  manager.SetSamplesWritten(
      [&](globals::enumReportName report, const std::vector<int32_t>& ids) { told.emplace_back(report, ids); });
  const int elm = data.patient(QStringLiteral("Elm"), 1, {1, 2, 3});
  const int fir = data.patient(QStringLiteral("Fir"), 2, {1, 2});
  const int gum = data.patient(QStringLiteral("Gum"), 3, {1, 2});
  manager.PrintReport(globals::PatientShort, elm, nullptr, 0, 0);
  manager.PrintReport(globals::PatientShort, fir, nullptr, 0, 0);
  EXPECT_TRUE(told.empty());  // joined the page, nothing written yet
  manager.PrintReport(globals::PatientShort, gum, nullptr, 0, 0);
  EXPECT_EQ(told, (Told{{globals::PatientShort, {elm, fir, gum}}}));

  const int hazel = data.patient(QStringLiteral("Hazel"), 4, {1});
  manager.PrintReport(globals::PatientShort, hazel, nullptr, 0, 0);
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), data.folderPath(QStringLiteral("main.db/x")));
  EXPECT_EQ(caughtErrorNumber([&] { manager.FlushPatientBuffer(); }), kPrintingError);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(manager.bufferedPatients(), 1);
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), data.printFolder());
  manager.FlushPatientBuffer();
  EXPECT_EQ(told, (Told{{globals::PatientShort, {elm, fir, gum}}, {globals::PatientShort, {hazel}}}));
  EXPECT_EQ(data.printouts().size(), 2);

  // Reports of other samples say nothing; a long patient report says its one sample.
  manager.PrintReport(globals::Control, data.control(), nullptr, 0, 0);
  EXPECT_EQ(told.size(), 2u);
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 1"));
  ReportManager longFormat;
  Told toldLong;
  longFormat.SetSamplesWritten(
      [&](globals::enumReportName report, const std::vector<int32_t>& ids) { toldLong.emplace_back(report, ids); });
  longFormat.PrintReport(globals::PatientLong, hazel, nullptr, 0, 0);
  EXPECT_EQ(toldLong, (Told{{globals::PatientLong, {hazel}}}));
}

// What a writer tells of the pages it could not write: the report, the samples, and why.
struct NotWritten {
  globals::enumReportName report;
  std::vector<int32_t> ids;
  QString why;
};

// A writer and what it told of its patient reports: written whole, or not written and why.
struct TellingManager {
  ReportManager manager;
  Told told;
  std::vector<NotWritten> failed;
  TellingManager() {
    manager.SetSamplesWritten(
        [this](globals::enumReportName report, const std::vector<int32_t>& ids) { told.emplace_back(report, ids); });
    manager.SetSamplesNotWritten([this](globals::enumReportName report, const std::vector<int32_t>& ids, const QString& why) {
      failed.push_back({report, ids, why});
    });
  }
  TellingManager(const TellingManager&) = delete;
  TellingManager& operator=(const TellingManager&) = delete;
};

// A page whose run met an error is printed but not said whole: its samples stay owed their report, and
// are told as not written, with the error the run met.
TEST_F(ReportManagerTest, APageWhoseRunMetAnErrorIsNotSaidWrittenButFailedWithTheError) {
  QTemporaryDir layouts;
  ASSERT_TRUE(useLayoutWithABadValue(layouts, QStringLiteral("PatientShort")));
  data.shortFormat();
  TellingManager telling;
  auto& [manager, told, failed] = telling;
  const int ivy = data.patient(QStringLiteral("Ivy"), 1, {1});
  manager.PrintReport(globals::PatientShort, ivy, nullptr, 0, 0);
  EXPECT_EQ(caughtErrorNumber([&] { manager.FlushPatientBuffer(); }), kPrintingError);
  EXPECT_EQ(data.printouts().size(), 1);
  EXPECT_TRUE(told.empty());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed.front().report, globals::PatientShort);
  EXPECT_EQ(failed.front().ids, std::vector<int32_t>{ivy});
  EXPECT_FALSE(failed.front().why.isEmpty());
  EXPECT_EQ(failed.front().why, manager.LastFailure());
  // Sent, the page has let its sample go: the record of prints owed keeps it.
  EXPECT_EQ(manager.bufferedPatients(), 0);
}

// A short patient page that cannot be written (a full disk), whichever call writes it, tells which
// samples it held and why: the file and the reason, as a caller describes the failure it caught. The
// samples stay on the page, and the page that is written later tells them written.
TEST_F(ReportManagerTest, APageThatCannotBeWrittenTellsItsSamplesAndWhyAndKeepsThemForTheNextPage) {
  data.shortFormat();
  platform::testing::FullFolder full;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), full.path());
  enum class Writer { FillingPrint, Tick, Flush };
  const struct {
    const char* name;
    Writer writer;
  } cases[] = {{"the print that fills the page", Writer::FillingPrint}, {"the tick", Writer::Tick}, {"the flush", Writer::Flush}};
  int cup = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TellingManager telling;
    auto& [manager, told, failed] = telling;
    std::vector<int32_t> ids;
    for (int i = 0; i < (c.writer == Writer::FillingPrint ? 4 : 2); ++i) {
      ++cup;
      ids.push_back(data.patient(QStringLiteral("Page%1").arg(cup), cup, {1}));
    }
    for (size_t i = 0; i + 1 < ids.size(); ++i) manager.PrintReport(globals::PatientShort, ids[i], nullptr, 0, 0);
    full.fill();
    const platform::Error error = expectedError([&] {
      switch (c.writer) {
        case Writer::FillingPrint: manager.PrintReport(globals::PatientShort, ids.back(), nullptr, 0, 0); break;
        case Writer::Tick:
          manager.PrintReport(globals::PatientShort, ids.back(), nullptr, 0, 0);
          for (int tick = 0; tick <= manager.cycleLimit(); ++tick) manager.TimerUpdate();
          break;
        case Writer::Flush:
          manager.PrintReport(globals::PatientShort, ids.back(), nullptr, 0, 0);
          manager.FlushPatientBuffer();
          break;
      }
    });
    EXPECT_EQ(error.number(), kPrintingError);
    EXPECT_TRUE(told.empty());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front().report, globals::PatientShort);
    EXPECT_EQ(failed.front().ids, ids);
    const QString& why = failed.front().why;
    EXPECT_TRUE(why.startsWith(QStringLiteral("PRINTING ERROR: ") + full.path() + QLatin1Char('/'))) << why.toStdString();
    EXPECT_TRUE(why.endsWith(QStringLiteral(".pdf cannot be written: the disk is full"))) << why.toStdString();
    EXPECT_EQ(why, IReportManager::describeFailure(error.description(), manager.LastFailure()));
    EXPECT_EQ(manager.bufferedPatients(), static_cast<int>(ids.size()));

    full.free();
    manager.FlushPatientBuffer();
    EXPECT_EQ(told, (Told{{globals::PatientShort, ids}}));
    EXPECT_EQ(failed.size(), 1u);
    EXPECT_EQ(manager.bufferedPatients(), 0);
  }
}

void renameQuery(platform::db::Connection& main, const QString& from, const QString& to) {
  main.Execute(QStringLiteral("UPDATE StoredQueries SET Name = ? WHERE Name = ?"), {to, from});
}

// Buffered ids stay until their page printed: neither a failed page nor a failed test count drops one.
TEST_F(ReportManagerTest, BufferedSamplesSurviveAFailedPageAndAFailedCount) {
  data.shortFormat();
  ReportManager manager;
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Kauri"), 1, {1}), nullptr, 0, 0);
  manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Larch"), 2, {1}), nullptr, 0, 0);
  renameQuery(data.main(), QStringLiteral("qrytestcount"), QStringLiteral("gone"));
  EXPECT_EQ(caughtErrorNumber([&] {
              manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Maple"), 3, {1}), nullptr, 0, 0);
            }),
            kPrintingError);
  renameQuery(data.main(), QStringLiteral("gone"), QStringLiteral("qrytestcount"));
  EXPECT_EQ(manager.bufferedPatients(), 3);
  renameQuery(data.main(), QStringLiteral("qryPatShortRpt"), QStringLiteral("gone"));
  EXPECT_EQ(caughtErrorNumber([&] {
              manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Nutmeg"), 4, {1}), nullptr, 0, 0);
            }),
            kPrintingError);
  renameQuery(data.main(), QStringLiteral("gone"), QStringLiteral("qryPatShortRpt"));
  EXPECT_EQ(manager.bufferedPatients(), 4);
  EXPECT_TRUE(data.printouts().isEmpty());
  manager.FlushPatientBuffer();
  const QString text = lastPdfText();
  for (const char* name : {"Kauri", "Larch", "Maple", "Nutmeg"}) EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
  EXPECT_EQ(manager.bufferedPatients(), 0);
}

TEST_F(ReportManagerTest, NumberOfCyclesSetsTheLimit) {
  const struct {
    int16_t cycle, wait, limit;
  } cases[] = {{30, 0, 5}, {0, 10, 5}, {45, 10, 13}, {30, 10, 20}, {-5, 3, 5}, {120, 1, 0}, {80, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cycle << " s, " << c.wait << " min");
    ReportManager manager;
    manager.NumberOfCycles(c.cycle, c.wait);
    EXPECT_EQ(manager.cycleLimit(), c.limit);
  }
  ReportManager manager;
  manager.NumberOfCycles(30, 10);
  const platform::Error error = expectedError([&] { manager.NumberOfCycles(30, 546); });
  EXPECT_EQ(error.number(), kPrintingError);
  EXPECT_EQ(error.source(), QStringLiteral("|ReportManager::NumberOfCycles|ReportManager::NumberOfCycles(ADOError)-PRINTING ERROR"));
  EXPECT_EQ(manager.cycleLimit(), 20);
}

TEST_F(ReportManagerTest, WithoutAPrinterNothingIsReadOrBuffered) {
  ReportManager manager;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), data.folderPath(QStringLiteral("main.db/x")));
  const platform::Error error =
      expectedError([&] { manager.PrintReport(globals::PatientShort, data.patient(QStringLiteral("Oak"), 1, {1}), nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  EXPECT_EQ(error.description(), QStringLiteral("PRINTING ERROR"));
  EXPECT_EQ(error.source(), QStringLiteral("|ReportManager::CheckPrinter|ReportManager::CheckPrinter(ADOError)-PRINTING ERROR"
                                           "|ReportManager::PrintReport"));
  EXPECT_EQ(manager.bufferedPatients(), 0);
}

// A print into a full folder raises "PRINTING ERROR"; what failed (the file and why) is kept for the
// caller until the next print, which clears it when it goes through.
TEST_F(ReportManagerTest, AFailedPrintKeepsTheFileAndTheReasonForItsCaller) {
  platform::testing::FullFolder full;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), full.path());
  ReportManager manager;
  full.fill();
  const platform::Error error = expectedError([&] { manager.PrintReport(globals::Control, data.control(), nullptr, 0, 0); });
  EXPECT_EQ(error.description(), QStringLiteral("PRINTING ERROR"));
  EXPECT_TRUE(manager.LastFailure().startsWith(full.path() + QLatin1Char('/'))) << manager.LastFailure().toStdString();
  EXPECT_TRUE(manager.LastFailure().endsWith(QStringLiteral(".pdf cannot be written: the disk is full"))) << manager.LastFailure().toStdString();
  full.free();
  manager.PrintReport(globals::Control, data.control(), nullptr, 0, 0);
  EXPECT_EQ(manager.LastFailure(), QString());
}

TEST_F(ReportManagerTest, ALayoutThatDoesNotLoadFailsThePrintWithItsFileAndLine) {
  QTemporaryDir layouts;
  QFile broken(layouts.filePath(QStringLiteral("Control.rpx")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("<report version=\"1\">\n  <script>Shell \"rm\"</script>\n</report>\n");
  broken.close();
  testing::ReportFixture::setPath(QStringLiteral("PATH_TO_REPORTS"), layouts.path() + QLatin1Char('/'));
  ReportManager manager;
  const platform::Error error = expectedError([&] { manager.PrintReport(globals::Control, data.control(), nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|ReportManager::PrintReport(ADOError)-%1:2:10: <script> is not allowed: layouts hold no code")
                                          .arg(broken.fileName())))
      << error.source().toStdString();
  // Missing layouts: a short patient id is not buffered, a name outside 1 to 14 has no layout.
  EXPECT_EQ(caughtErrorNumber([&] { manager.PrintReport(globals::PatientShort, 5, nullptr, 0, 0); }), kPrintingError);
  EXPECT_EQ(manager.bufferedPatients(), 0);
  EXPECT_EQ(caughtErrorNumber([&] { manager.PrintReport(static_cast<globals::enumReportName>(15), 1, nullptr, 0, 0); }), kPrintingError);
  EXPECT_TRUE(data.printouts().isEmpty());
}

// An error met while the report runs does not stop it: the pages print, then the call raises it.
TEST_F(ReportManagerTest, AnErrorOfTheRunIsRaisedAfterThePagesPrinted) {
  QTemporaryDir layouts;
  ASSERT_TRUE(useLayoutWithABadValue(layouts, QStringLiteral("Verifier")));
  ReportManager manager;
  const platform::Error error = expectedError([&] { manager.PrintReport(globals::Verifier, data.verifier(), nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kReportError);
  EXPECT_EQ(error.description(), QStringLiteral("13 Type mismatch"));
  EXPECT_EQ(error.source(), QStringLiteral("|ReportManager::Report|ReportManager::Report(ADOError)-13 Type mismatch"));
  ASSERT_EQ(data.printouts().size(), 1);
  EXPECT_TRUE(lastPdfText().contains(QStringLiteral("TSH")));
}

// A batch parses each layout once and keeps its connection from print to print: a layout file changed
// during the batch prints as first read, rows written by another connection since the last print are
// read (the configuration's too), the pages are those of a print outside a batch, and after the batch
// the file is read again.
TEST_F(ReportManagerTest, ABatchKeepsItsLayoutsAndConnectionButReadsTheRowsAnew) {
  QTemporaryDir layouts;
  const QString layoutPath = layouts.filePath(QStringLiteral("Control.rpx"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VL_REPORT_LAYOUTS "/Control.rpx"), layoutPath));
  testing::ReportFixture::setPath(QStringLiteral("PATH_TO_REPORTS"), layouts.path() + QLatin1Char('/'));
  const int sample = data.control();
  ReportManager manager;
  manager.PrintReport(globals::Control, sample, nullptr, 0, 0);
  const QStringList single = manager.lastPrintedPages().pages.at(0).lines();

  manager.BeginBatch();
  EXPECT_TRUE(manager.inBatch());
  manager.PrintReport(globals::Control, sample, nullptr, 0, 0);
  EXPECT_EQ(manager.lastPrintedPages().pages.at(0).lines(), single);
  QFile layout(layoutPath);
  ASSERT_TRUE(layout.open(QIODevice::WriteOnly | QIODevice::Truncate));
  layout.write("<report version=\"1\">\n  <script>x</script>\n</report>\n");
  layout.close();
  data.main().Execute(QStringLiteral("UPDATE Results SET Res_CorrectedCPS = 352999 WHERE Res_SamplesID = ? AND Res_KitsID = 1"), {sample});
  manager.PrintReport(globals::Control, sample, nullptr, 0, 0);
  const QString pages = manager.lastPrintedPages().pages.at(0).lines().join(QLatin1Char('\n'));
  EXPECT_TRUE(pages.contains(QStringLiteral("352999"))) << pages.toStdString();
  EXPECT_TRUE(pages.contains(QStringLiteral("CONTROL REPORT"))) << pages.toStdString();
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_CompName = 'Renamed Laboratory'"));
  manager.PrintReport(globals::Control, sample, nullptr, 0, 0);
  const QString renamed = manager.lastPrintedPages().pages.at(0).lines().join(QLatin1Char('\n'));
  EXPECT_TRUE(renamed.contains(QStringLiteral("Renamed Laboratory"))) << renamed.toStdString();
  manager.EndBatch();

  EXPECT_FALSE(manager.inBatch());
  const platform::Error error = expectedError([&] { manager.PrintReport(globals::Control, sample, nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  EXPECT_TRUE(error.source().contains(layoutPath + QStringLiteral(":2:"))) << error.source().toStdString();
  EXPECT_EQ(data.printouts().size(), 4);
}

TEST_F(ReportManagerTest, OneFailedQueryDoesNotBreakLaterPrints) {
  const int sample = data.control();
  ReportManager manager;
  renameQuery(data.main(), QStringLiteral("qryControlRpt"), QStringLiteral("gone"));
  const platform::Error error = expectedError([&] { manager.PrintReport(globals::Control, sample, nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  EXPECT_TRUE(error.source().contains(QStringLiteral("|ReportManager::Get Recordset(ADOError)-"))) << error.source().toStdString();
  renameQuery(data.main(), QStringLiteral("gone"), QStringLiteral("qryControlRpt"));
  manager.PrintReport(globals::Control, sample, nullptr, 0, 0);
  EXPECT_TRUE(lastPdfText().contains(QStringLiteral("Thyroid Control")));
}

TEST_F(ReportManagerTest, GetRecordsetNeedsARecordIdAndAStoredQuery) {
  ReportManager manager;
  const platform::Error noId = expectedError([&] { manager.GetRecordset(globals::AdjustorReport, 0, 0, 0); });
  EXPECT_EQ(noId.number(), kPrintingError);
  EXPECT_EQ(noId.source(), QStringLiteral("|ReportManager::Get Recordset|ReportManager::Get Recordset(ADOError)-PRINTING ERROR"));
  EXPECT_EQ(caughtErrorNumber([&] { manager.GetRecordset(globals::adjustorlog, 5, 0, 0); }), kPrintingError);
  // Record id 0 of the long patient report: the lowest patient sample.
  const int first = data.patient(QStringLiteral("Pine"), 1, {1, 2});
  data.patient(QStringLiteral("Quince"), 2, {1});
  const auto rows = manager.GetRecordset(globals::PatientLong, 0, 0, 0);
  EXPECT_EQ(rows->rowCount(), 2);
  EXPECT_EQ(rows->value(QStringLiteral("PS_SamplesID")).toInt(), first);
}

TEST_F(ReportManagerTest, StatusDataAndDateRange) {
  ReportManager manager;
  const auto status = manager.GetStatusData();
  EXPECT_EQ(status->value(QStringLiteral("IC_CompName")).toString(), QStringLiteral("Demo Laboratory"));
  EXPECT_EQ(manager.SetDateRange(), QStringLiteral("All dates"));
  manager.PrintReport(globals::Control, data.control(), nullptr, platform::OleDate::fromParts(2026, 3, 1),
                      platform::OleDate::fromParts(2026, 3, 14, 18, 0, 0));
  EXPECT_EQ(manager.SetDateRange(), QStringLiteral("From 2026/03/01 00:00:00 To 2026/03/14 18:00:00"));
  // The configuration row stays readable after the print closed the connection.
  EXPECT_EQ(status->value(QStringLiteral("IC_CompName")).toString(), QStringLiteral("Demo Laboratory"));
}

TEST_F(ReportManagerTest, LogErrorBindsItsTextsAndAFailedStartIsLogged) {
  ReportManager::LogError(QStringLiteral("ReportManager::SwapRecords"), kRatioStepFailed, QStringLiteral("O'Brien's sample"));
  EXPECT_EQ(schema::testing::TestDataFolder::scalar(data.errors(), QStringLiteral("SELECT AdditionalString FROM ZEPErrors WHERE Number = ?"),
                                                    {kRatioStepFailed})
                .toString(),
            QStringLiteral("O'Brien's sample"));
  testing::ReportFixture::setPath(QStringLiteral("PATH_TO_MAINDB"), QString());
  ReportManager manager;
  EXPECT_EQ(manager.cycleLimit(), 0);
  const QList<QVariantList> logged = schema::testing::TestDataFolder::rows(
      data.errors(), QStringLiteral("SELECT UserID, Source, Number, SeverityLevel FROM ZEPErrors WHERE Source = 'ReportManager::Class Initialize'"));
  ASSERT_EQ(logged.size(), 1);
  EXPECT_EQ(logged[0][0].toString(), QStringLiteral("User"));
  EXPECT_NE(logged[0][2].toInt(), 0);  // the first step that failed: the result formatter's connection
  EXPECT_EQ(logged[0][3].toInt(), 0);
}

}  // namespace
}  // namespace docuforge
