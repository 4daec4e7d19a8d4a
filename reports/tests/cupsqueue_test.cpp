#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "platform/reporting/reportoutput.h"

#include "reports/reportmanager.h"
#include "reports/tests/reportfixture.h"

namespace docuforge {
namespace {

// The jobs of the queue in one state ("completed", "not-completed"), a line each.
QStringList jobs(const char* which) {
  QProcess lpstat;
  lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QString::fromLatin1(which), QStringLiteral("-o")});
  lpstat.waitForFinished(60000);
  return QString::fromUtf8(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Run by cupsqueue_test.sh, which starts the cupsd, points CUPS_SERVER at it and names the folder
// cups-pdf writes to.
TEST(CupsQueueTest, AReportPrintsThroughTheDefaultQueueAndReadsBack) {
  const QString out = qEnvironmentVariable("VL_CUPS_OUT");
  if (out.isEmpty()) GTEST_SKIP() << "no cupsd of the test script";
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  // The files there before the print, with their times as the file system keeps them.
  QHash<QString, QDateTime> before;
  for (const QFileInfo& file : QDir(out).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
    before.insert(file.absoluteFilePath(), file.lastModified());
  ReportManager manager;
  manager.PrintReport(globals::Control, data.control(), nullptr, 0, 0);
  EXPECT_EQ(manager.lastPrintout(), QStringLiteral("VLPDF"));

  // The queue works on its own time: wait until the cupsd of the script (which holds no other job)
  // counts the job done, that is until its backend has written and closed the file.
  QElapsedTimer waited;
  waited.start();
  while (!(jobs("not-completed").isEmpty() && !jobs("completed").isEmpty()) && waited.elapsed() < 120000)
    QThread::msleep(100);
  ASSERT_TRUE(jobs("not-completed").isEmpty()) << "the job is still in the queue";
  QString printed;
  for (const QFileInfo& file : QDir(out).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
    if (before.value(file.absoluteFilePath()) != file.lastModified() && file.size() > 0) printed = file.absoluteFilePath();
  ASSERT_FALSE(printed.isEmpty()) << "no PDF from the queue in " << out.toStdString();
  const QString keep = qEnvironmentVariable("VL_REPORT_KEEP");
  if (!keep.isEmpty()) QFile::copy(printed, QDir(keep).filePath(QStringLiteral("queue-") + QFileInfo(printed).fileName()));

  // The queue rewrites the PDF (PostScript and back), which loses the text layer, so the page is read
  // back as a picture: where the queue's page has ink, the report's own page has ink, cell by cell.
  constexpr int kDpi = 50;
  const QTemporaryDir rendered;
  ASSERT_TRUE(rendered.isValid());
  QProcess render;
  render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"),
                                            QStringLiteral("-singlefile"), printed, rendered.filePath(QStringLiteral("page"))});
  ASSERT_TRUE(render.waitForFinished(60000));
  const QImage fromQueue(rendered.filePath(QStringLiteral("page.pgm")));
  ASSERT_FALSE(fromQueue.isNull());
  const QImage own = reporting::ReportOutput::renderPage(manager.lastPrintedPages(), 0, kDpi);
  ASSERT_LE(std::abs(fromQueue.width() - own.width()), 2);
  ASSERT_LE(std::abs(fromQueue.height() - own.height()), 2);
  const int cell = 4;  // about 2 mm
  auto inkedCells = [&](const QImage& image) {
    QSet<int> cells;
    for (int y = 0; y < std::min(own.height(), fromQueue.height()); ++y)
      for (int x = 0; x < std::min(own.width(), fromQueue.width()); ++x)
        if (qGray(image.pixel(x, y)) < 200) cells.insert((y / cell) * 10000 + x / cell);
    return cells;
  };
  const QSet<int> queueInk = inkedCells(fromQueue);
  const QSet<int> ownInk = inkedCells(own);
  // Two rasterisers draw glyphs a little differently: a cell agrees when the other page has ink in it
  // or in a neighbouring cell.
  auto near = [](const QSet<int>& cells, int at) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (cells.contains(at + dy * 10000 + dx)) return true;
    return false;
  };
  auto agreeing = [&](const QSet<int>& from, const QSet<int>& in) {
    int count = 0;
    for (int at : from) count += near(in, at);
    return count;
  };
  EXPECT_GT(ownInk.size(), 200);
  EXPECT_GE(agreeing(ownInk, queueInk), ownInk.size() * 95 / 100) << "of " << ownInk.size() << " inked cells of the report";
  EXPECT_GE(agreeing(queueInk, ownInk), queueInk.size() * 95 / 100) << "of " << queueInk.size() << " inked cells of the queue's page";
  QFile::remove(printed);
}

}  // namespace
}  // namespace docuforge
