#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/core/settingsstore.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/reportdocument.h"
#include "platform/reporting/reportoutput.h"
#include "platform/reporting/tests/samplereport.h"

namespace reporting {
namespace {

QString pdfText(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

using testing::sampleReport;

TEST(ReportOutputTest, APdfHoldsEveryPageWithItsTexts) {
  auto document = sampleReport(60);
  ASSERT_EQ(document->pages().pageCount(), 2);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sample.pdf"));
  ReportOutput::writePdf(document->pages(), path);
  const QString text = pdfText(path);
  EXPECT_EQ(text.count(QStringLiteral("SAMPLE REPORT")), 2);
  EXPECT_TRUE(text.contains(QStringLiteral("Patient 0"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Patient 59")));
  EXPECT_TRUE(text.contains(QStringLiteral("= 29.5")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2")));
  EXPECT_EQ(text.count(QLatin1Char('\f')), 2);  // pdftotext ends each page with a form feed
}

TEST(ReportOutputTest, AnUnwritablePdfPathFails) {
  auto document = sampleReport(1);
  const platform::Error error =
      platform::testing::expectedError([&] { ReportOutput::writePdf(document->pages(), QStringLiteral("/nonexistent/folder/x.pdf")); });
  EXPECT_EQ(error.number(), KitError::OutputFailed);
  EXPECT_TRUE(error.description().contains(QStringLiteral("/nonexistent/folder/x.pdf")));
}

TEST(ReportOutputTest, PrintingToAFolderMakesANewFileEachTime) {
  auto document = sampleReport(3);
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("out"));
  const QString first = ReportOutput::printToFolder(document->pages(), folder);
  const QString second = ReportOutput::printToFolder(document->pages(), folder);
  EXPECT_NE(first, second);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
  EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("Sample-")));
}

TEST(ReportOutputTest, PrintedReportsAndTheirFolderAreClosedToOthersAndAWiderOldFileIsNarrowed) {
  platform::testing::AccessRuleScope scope;  // umask 022, as a program that never set its own
  auto document = sampleReport(2);
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("reports/today"));
  const QString printed = ReportOutput::printToFolder(document->pages(), folder);
  EXPECT_EQ(platform::testing::accessOf(printed).mode, 0600u);
  EXPECT_EQ(platform::testing::accessOf(folder).mode, 0700u);
  EXPECT_EQ(platform::testing::accessOf(dir.filePath(QStringLiteral("reports"))).mode, 0700u);
  // A file of the same name left open to all is written over with its access narrowed, and that is noted.
  const QString old = dir.filePath(QStringLiteral("old.pdf"));
  {
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  ReportOutput::writePdf(document->pages(), old);
  EXPECT_EQ(platform::testing::accessOf(old).mode, 0600u);
  EXPECT_EQ(scope.notes.filter(old + QStringLiteral(" narrowed from 0644 to 0600")).size(), 1)
      << scope.notes.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(pdfText(old).contains(QStringLiteral("SAMPLE REPORT")));
}

// A rendered page differs from a blank page exactly where the page model puts its items.
TEST(ReportOutputTest, ARenderedPageIsInkedWhereItsItemsAre) {
  auto document = sampleReport(2);
  const QImage image = ReportOutput::renderPage(document->pages(), 0, 100);
  const double dotsPerMm = 100 / 25.4;
  auto inked = [&](const QRectF& mm) {
    const QRect area = QRectF(mm.topLeft() * dotsPerMm, mm.size() * dotsPerMm).toAlignedRect().intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) count += qGray(image.pixel(x, y)) < 128;
    return count;
  };
  const PageItem* title = document->pages().pages[0].find(QStringLiteral("lblTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_GT(inked(title->rect), 50);
  EXPECT_EQ(inked(QRectF(150, 150, 100, 40)), 0);  // nothing is laid out there
}

TEST(ReportOutputTest, AFolderSettingSendsPagesToPdfFiles) {
  QTemporaryDir dir;
  const QByteArray previous = qgetenv(platform::SettingsStore::kLocationVariable);
  qputenv(platform::SettingsStore::kLocationVariable, dir.filePath(QStringLiteral("settings.ini")).toUtf8());
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(PrinterChoice::kFolderKey), dir.filePath(QStringLiteral("pdf")));
  const std::optional<PrintDestination> chosen = PrinterChoice::current();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->kind, PrintDestination::Kind::Folder);
  EXPECT_EQ(chosen->name, dir.filePath(QStringLiteral("pdf")));
  // A folder that cannot be made is no printer.
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(PrinterChoice::kFolderKey),
                                    dir.filePath(QStringLiteral("settings.ini/sub")));
  EXPECT_FALSE(PrinterChoice::current().has_value());
  qputenv(platform::SettingsStore::kLocationVariable, previous);
}

}  // namespace
}  // namespace reporting
