// The result files: what is written is what is read back, cell for cell.
#include "diagnostics/rawcountfile.h"

#include "platform/core/error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using rawprobe::RawCountData;
using rawprobe::RawCountFile;

namespace {
QStringList row(const QString& testType, const QString& date) {
  QStringList cells{QStringLiteral("12"), testType, date, QStringLiteral("3000"), QStringLiteral("3.4")};
  while (cells.size() < RawCountFile::kCells) cells << QString::number(cells.size() * 10);
  return cells;
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(RawCountFile, DataRowsReadBackColumnForColumn) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("counts.PCT"));
  RawCountData written;
  written.serialNumber = QStringLiteral("VL1000-00042");
  // Names and dates with spaces, as locales write them, and an empty cell.
  written.rows << row(QStringLiteral("Free T4 (fast)"), QStringLiteral("12/12/2026 7:10 PM"))
               << row(QStringLiteral("TSH"), QStringLiteral("12.12.26 19:10"))
               << row(QStringLiteral("None"), QString());
  RawCountFile::writeData(path, written);

  const RawCountData read = RawCountFile::readData(path);
  EXPECT_EQ(read.serialNumber, written.serialNumber);
  EXPECT_EQ(read.rows, written.rows);

  // Each row: every cell followed by its separator, then CR and the line end.
  const QList<QByteArray> lines = contentOf(path).split('\n');
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines.at(0), QByteArray("\"VL1000-00042\"\r"));
  EXPECT_TRUE(lines.at(1).endsWith("\t\r\r"));
  EXPECT_EQ(lines.at(1).count('\t'), RawCountFile::kCells);
}

TEST(RawCountFile, LinesOfTheOlderKindAreStillRead) {
  // A space after each cell, the date and time in three pieces.
  QString line = QStringLiteral("12 TSH 12/12/2026 7:10:00 PM ");
  for (int k = 4; k <= RawCountFile::kCells; ++k) line += QString::number(k) + QLatin1Char(' ');
  const QStringList cells = RawCountFile::cellsOfLine(line + QLatin1Char('\r'));
  ASSERT_EQ(cells.size(), RawCountFile::kCells);
  EXPECT_EQ(cells.at(2), QStringLiteral("12/12/2026 7:10:00 PM"));
  EXPECT_EQ(cells.at(3), QStringLiteral("4"));
  EXPECT_EQ(cells.last(), QStringLiteral("21"));
}

TEST(RawCountFile, WaterFilesAndTheirShortForms) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("water.TST"));
  const QStringList lines = {QStringLiteral("12/12/2026 19:10"), QStringLiteral("VL1"), QStringLiteral("300"),
                             QStringLiteral("100"), QStringLiteral("200")};
  RawCountFile::writeQuoted(path, lines);
  EXPECT_EQ(contentOf(path).left(20), QByteArray("\"12/12/2026 19:10\"\r\n"));
  EXPECT_EQ(RawCountFile::readQuoted(path, 5), lines);
  // A TPM reader expects seven lines: five are too few, and that is an error, not empty labels.
  EXPECT_THROW(RawCountFile::readQuoted(path, 7), platform::Error);
  EXPECT_THROW(RawCountFile::readData(dir.filePath(QStringLiteral("missing.PCT"))), platform::Error);
}
