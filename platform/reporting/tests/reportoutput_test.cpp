#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QPainter>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "globals/varenluxglobals.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/core/testing/fullfolder.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/layouterror.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/layoutwriter.h"
#include "platform/reporting/pdffile.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printqueue.h"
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

// A print streams: its pages are laid out, kept packed and painted one at a time, so that however many
// rows it has, no more than the page being laid out and the page being painted are alive at once. The
// cases keep their packed pages and their PDF in memory, and spill both into temporary files; both
// print every page with the page count that is known only at the end, and every row once.
TEST(ReportOutputTest, APrintHoldsOnePageAtATimeWhateverItsLength) {
  const struct {
    const char* name;
    int rows;
    int leastPages;
    qint64 memoryLimit;
  } cases[] = {{"a few pages", 100, 3, PageSpool::kMemoryBytes}, {"pages and PDF spilled into temporary files", 3000, 90, 16 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpool::setMemoryLimit(c.memoryLimit);
    PdfFile::setMemoryLimit(c.memoryLimit);
    const auto restore = qScopeGuard([] {
      PageSpool::setMemoryLimit(PageSpool::kMemoryBytes);
      PdfFile::setMemoryLimit(PdfFile::kMemoryBytes);
    });
    PageTally::resetPeak();
    auto document = sampleReport(c.rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    const int pages = document->spool().pageCount();
    ASSERT_GE(pages, c.leastPages);
    ReportOutput::writePdf(document->spool(), path);
    EXPECT_LE(PageTally::peak(), 2);
    const QString text = pdfText(path);
    EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of %1").arg(pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
    EXPECT_EQ(text.count(QStringLiteral("Patient ")), c.rows);
    EXPECT_TRUE(text.contains(QStringLiteral("Patient %1 ").arg(c.rows - 1)));
  }
}

// A print whose temporary folder is full (the pages spilled there, or the PDF drawn there) is refused
// naming the file, the folder and the reason, and leaves nothing where the PDF was to go. A short print
// keeps its pages and its PDF in memory: it needs no room there.
TEST(ReportOutputTest, APrintWhoseTemporaryFolderIsFullIsRefusedAndWritesNothing) {
  const struct {
    const char* name;
    int rows;
    qint64 pagesMemoryLimit;
    qint64 pdfMemoryLimit;
    const char* says;  // nothing when the print is written
  } cases[] = {{"the PDF drawn there", 600, PageSpool::kMemoryBytes, 16 * 1024, "long.pdf was not written: the temporary folder "},
               {"the pages spilled there", 600, 16 * 1024, PdfFile::kMemoryBytes, "the pages of Sample could not be kept in the temporary folder "},
               {"a short print", 60, PageSpool::kMemoryBytes, PdfFile::kMemoryBytes, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::FullFolder temporary;
    if (!temporary.realTmpfs()) GTEST_SKIP() << "needs a real small tmpfs";
    PageSpool::setMemoryLimit(c.pagesMemoryLimit);
    PdfFile::setMemoryLimit(c.pdfMemoryLimit);
    const auto restore = qScopeGuard([] {
      PageSpool::setMemoryLimit(PageSpool::kMemoryBytes);
      PdfFile::setMemoryLimit(PdfFile::kMemoryBytes);
    });
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("long.pdf"));
    const auto print = [&] {
      const platform::testing::EnvironmentVariable tmpdir("TMPDIR", QFile::encodeName(temporary.path()));
      temporary.fill();
      auto document = sampleReport(c.rows);
      ReportOutput::writePdf(document->spool(), path);
    };
    if (!c.says) {
      print();
      const QString text = pdfText(path);
      EXPECT_TRUE(text.contains(QStringLiteral("Patient %1 ").arg(c.rows - 1))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2")));
      continue;
    }
    const platform::Error error = platform::testing::expectedError(print);
    EXPECT_EQ(error.number(), KitError::OutputFailed);
    const QString said = error.description();
    EXPECT_TRUE(said.contains(QString::fromLatin1(c.says) + temporary.path())) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral(": No space left on device"))) << said.toStdString();
    EXPECT_TRUE(QDir(target.path()).isEmpty());
  }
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

// A print folder that is there keeps the access the lab gave it (a shared 1777 folder stays shared);
// the report printed into it is private all the same.
TEST(ReportOutputTest, AFolderThatIsThereKeepsItsAccessAndTheReportIsPrivate) {
  platform::testing::AccessRuleScope scope;
  auto document = sampleReport(1);
  QTemporaryDir dir;
  const QString shared = dir.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString printed = ReportOutput::printToFolder(document->pages(), shared);
  EXPECT_EQ(platform::testing::accessOf(shared).mode, 01777u);
  EXPECT_EQ(platform::testing::accessOf(printed).mode, 0600u);
  EXPECT_TRUE(scope.notes.filter(shared + QStringLiteral(" narrowed")).isEmpty()) << scope.notes.join(QLatin1Char('\n')).toStdString();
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
  platform::testing::AccessRuleScope scope;
  QTemporaryDir dir;
  const platform::testing::EnvironmentVariable settings(platform::SettingsStore::kLocationVariable,
                                                        dir.filePath(QStringLiteral("settings.ini")).toUtf8());
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(PrinterChoice::kFolderKey), dir.filePath(QStringLiteral("pdf")));
  const std::optional<PrintDestination> chosen = PrinterChoice::current();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->kind, PrintDestination::Kind::Folder);
  EXPECT_EQ(chosen->name, dir.filePath(QStringLiteral("pdf")));
  // The folder it made is private; one that was there keeps the access the lab gave it.
  EXPECT_EQ(platform::testing::accessOf(chosen->name).mode, 0700u);
  const QString shared = dir.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(PrinterChoice::kFolderKey), shared);
  ASSERT_TRUE(PrinterChoice::current().has_value());
  EXPECT_EQ(platform::testing::accessOf(shared).mode, 01777u);
  // A folder that cannot be made is no printer.
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(PrinterChoice::kFolderKey),
                                    dir.filePath(QStringLiteral("settings.ini/sub")));
  EXPECT_FALSE(PrinterChoice::current().has_value());
}

// The printer choice is said in the process language's words of the text catalogue, so that a window's
// sentence that takes it ("13 Zeilen gedruckt: %1") reads in one language; and so is why the print
// service could not be asked.
TEST(ReportOutputTest, ThePrinterChoiceIsSaidInTheProcessLanguage) {
  const QTemporaryDir gone;
  const QString socket = gone.filePath(QStringLiteral("cups.sock"));
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", socket.toUtf8());
  const PrintDestination queue{PrintDestination::Kind::Queue, QStringLiteral("VLPDF"), QString()};
  const PrintDestination folder{PrintDestination::Kind::Folder, QStringLiteral("/lab/pdf"), QString()};
  const PrintDestination fallback{PrintDestination::Kind::Folder, QStringLiteral("/lab/printouts"), QStringLiteral("why")};
  const struct {
    int32_t language;
    const char* queue;
    const char* folder;
    const char* fallback;
    const char* unreachable;
  } cases[] = {
      {globals::ENGLISH, "printer queue VLPDF", "PDF files in /lab/pdf", "PDF files in /lab/printouts (no printer queue: why)",
       "the CUPS scheduler %1 cannot be reached (is cupsd running?)"},
      {globals::GERMAN, "Druckerwarteschlange VLPDF", "PDF-Dateien in /lab/pdf",
       "PDF-Dateien in /lab/printouts (keine Druckerwarteschlange: why)", "der CUPS-Dienst %1 ist nicht erreichbar (läuft cupsd?)"},
      {globals::FRENCH, "file d'impression VLPDF", "fichiers PDF dans /lab/pdf",
       "fichiers PDF dans /lab/printouts (pas de file d'impression : why)",
       "le service CUPS %1 est injoignable (cupsd est-il lancé ?)"},
  };
  const auto restore = qScopeGuard([] { platform::TextServer::setProcessLanguage(globals::ENGLISH); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    platform::TextServer::setProcessLanguage(c.language);
    EXPECT_EQ(PrinterChoice::describe(queue), QString::fromUtf8(c.queue));
    EXPECT_EQ(PrinterChoice::describe(folder), QString::fromUtf8(c.folder));
    EXPECT_EQ(PrinterChoice::describe(fallback), QString::fromUtf8(c.fallback));
    EXPECT_EQ(PrinterChoice::reason(folder), QString());
    const PrintQueue::DefaultQueue none = PrintQueue::defaultQueue();
    EXPECT_FALSE(none.name.has_value());
    EXPECT_EQ(none.why, QString::fromUtf8(c.unreachable).arg(socket));
  }
}

TEST(PdfFileTest, ADocumentIsCompleteOnlyWithItsHeadAndItsEnd) {
  const struct {
    const char* name;
    QByteArray document;
    bool complete;
  } cases[] = {
      {"whole", "%PDF-1.4\n1 0 obj\n%%EOF\n", true},
      {"trailing white space", "%PDF-1.4\n%%EOF\r\n\n ", true},
      {"cut before its end", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog", false},
      {"cut inside its end", "%PDF-1.4\n%%EO", false},
      {"empty", "", false},
      {"no head", "1 0 obj\n%%EOF\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PdfFile::isComplete(c.document), c.complete);
  }
}

// Only a finished document is saved: one never painted, or whose painting never ended (the engine
// began the document and was never told to end it), raises OutputFailed and leaves no file; a finished
// one is saved whole.
TEST(PdfFileTest, OnlyAFinishedDocumentIsSaved) {
  const struct {
    const char* name;
    std::function<void(QPdfWriter&)> paint;
    bool saved;
  } cases[] = {
      {"never painted", [](QPdfWriter&) {}, false},
      {"painting never ended", [](QPdfWriter& writer) { ASSERT_TRUE(static_cast<QPaintDevice&>(writer).paintEngine()->begin(&writer)); }, false},
      {"finished",
       [](QPdfWriter& writer) {
         QPainter painter(&writer);
         painter.drawText(QPointF(100, 100), QStringLiteral("whole"));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    PdfFile file(path);
    c.paint(file.writer());
    if (c.saved) {
      file.save();
      EXPECT_TRUE(pdfText(path).contains(QStringLiteral("whole")));
      continue;
    }
    const platform::Error error = platform::testing::expectedError([&] { file.save(); });
    EXPECT_EQ(error.number(), KitError::OutputFailed);
    EXPECT_EQ(error.description(), path + QStringLiteral(" was not written: the document was not finished"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
  }
}

// A report printed to a full disk: refused naming the file and the reason; the earlier PDF under the
// name stays as it was, and no partial PDF is left, neither under a new name nor beside it.
TEST(ReportOutputTest, APdfOnAFullDiskIsRefusedAndLeavesNoPartialFile) {
  auto document = sampleReport(3);
  platform::testing::FullFolder full;
  const QString earlier = full.filePath(QStringLiteral("earlier.pdf"));
  ReportOutput::writePdf(document->pages(), earlier);
  QFile file(earlier);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  ASSERT_TRUE(PdfFile::isComplete(before));
  full.fill();
  for (const QString& target : {earlier, full.filePath(QStringLiteral("new.pdf"))}) {
    SCOPED_TRACE(target.toStdString());
    const platform::Error error = platform::testing::expectedError([&] { ReportOutput::writePdf(document->pages(), target); });
    EXPECT_EQ(error.number(), KitError::OutputFailed);
    EXPECT_EQ(error.description(), target + QStringLiteral(" cannot be written: the disk is full"));
  }
  const platform::Error error =
      platform::testing::expectedError([&] { ReportOutput::printToFolder(document->pages(), full.path()); });
  EXPECT_EQ(error.number(), KitError::OutputFailed);
  EXPECT_EQ(full.entries(), QStringList{QStringLiteral("earlier.pdf")});
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  file.close();

  full.free();
  const QString printed = ReportOutput::printToFolder(document->pages(), full.path());
  EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("SAMPLE REPORT")));
  EXPECT_EQ(full.entries().size(), 2);
}

TEST(LayoutWriterTest, ALayoutOnAFullDiskIsRefusedAndTheEarlierOneStays) {
  platform::testing::FullFolder full;
  const QString path = full.filePath(QStringLiteral("Sample.rpx"));
  const ReportLayout layout = LayoutLoader::loadFile(QStringLiteral(VL_LAYOUT_FIXTURES "/sample.rpx"));
  LayoutWriter::saveFile(layout, path);
  const QByteArray before = LayoutWriter::toText(layout);
  ReportLayout changed = layout;
  changed.sections.front().name += QStringLiteral("X");
  full.fill();
  try {
    LayoutWriter::saveFile(changed, path);
    ADD_FAILURE() << "the failed write was not reported";
  } catch (const LayoutError& error) {
    EXPECT_TRUE(error.text().contains(path)) << error.text().toStdString();
    EXPECT_TRUE(error.text().contains(QStringLiteral("cannot write the file: the disk is full"))) << error.text().toStdString();
  }
  EXPECT_EQ(LayoutLoader::loadFile(path), layout);
  EXPECT_EQ(full.entries(), QStringList{QStringLiteral("Sample.rpx")});
}

}  // namespace
}  // namespace reporting
