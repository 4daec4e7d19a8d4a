#pragma once
// The result files of the diagnostics window: the data file (the serial number, then one line per grid
// row of 21 cells) and the two water files (quoted label texts, one a line). Lines end in CR LF.
//
// A cell of a data line is followed by a tab: test names and date texts hold spaces, so a space after
// each cell could not be told from a space inside one. Files of the older kind (a space after each
// cell, the date in three pieces) are still read.
#include <QString>
#include <QStringList>

namespace rawprobe {

struct RawCountData {
  QString serialNumber;
  QList<QStringList> rows;  // each row: the texts of grid columns 1 to 21
};

class RawCountFile {
 public:
  static constexpr int kCells = 21;

  // Each raises an error with the file's name and the reason when the file cannot be written or read.
  static void writeData(const QString& path, const RawCountData& data);
  static RawCountData readData(const QString& path);
  // The water files: every line quoted.
  static void writeQuoted(const QString& path, const QStringList& lines);
  // Exactly `count` lines without their quotes; a file with fewer lines is an error.
  static QStringList readQuoted(const QString& path, int count);

  // The cells of one line of a data file, either kind.
  static QStringList cellsOfLine(const QString& line);
};

}  // namespace rawprobe
