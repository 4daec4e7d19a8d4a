#include "diagnostics/rawcountfile.h"

#include "platform/core/error.h"
#include "platform/core/wholefile.h"

#include <QFile>

namespace rawprobe {

namespace {
constexpr int32_t kFileError = 75;  // path/file access error of the runtime
const QByteArray kLineEnd("\r\n");

[[noreturn]] void failed(const QString& path, const QString& reason) {
  throw platform::Error(kFileError, QString(), QStringLiteral("%1: %2").arg(path, reason));
}

void save(const QString& path, const QByteArray& content) {
  // Whole or not at all; the new file follows the access rule (a wider old one is noted as narrowed).
  if (const auto failure = platform::WholeFile::write(path, content)) failed(path, failure->reason);
}

QByteArray quoted(const QString& text) { return '"' + text.toUtf8() + '"' + kLineEnd; }

QString unquoted(const QString& line) { return line.size() < 2 ? QString() : line.mid(1, line.size() - 2); }

QStringList linesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) failed(path, file.errorString());
  const QString text = QString::fromUtf8(file.readAll());
  // CR LF ends a line; a lone CR (the one after a data row's cells) is no line end of its own.
  QStringList lines = text.split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}
}  // namespace

void RawCountFile::writeData(const QString& path, const RawCountData& data) {
  QByteArray content = quoted(data.serialNumber);
  for (const QStringList& row : data.rows) {
    for (int k = 0; k < kCells; ++k) {
      QString cell = k < row.size() ? row.at(k) : QString();
      cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
      content += cell.toUtf8() + '\t';
    }
    content += '\r' + kLineEnd;
  }
  save(path, content);
}

QStringList RawCountFile::cellsOfLine(const QString& line) {
  QString text = line;
  while (text.endsWith(QLatin1Char('\r'))) text.chop(1);
  if (text.contains(QLatin1Char('\t'))) {
    QStringList cells = text.split(QLatin1Char('\t'));
    cells.removeLast();  // what follows the last cell's tab
    while (cells.size() > kCells) cells.removeLast();
    return cells;
  }
  // The older kind: cut at every space; the date and time took three pieces.
  QStringList pieces = text.split(QLatin1Char(' '));
  pieces.removeLast();
  QStringList cells;
  for (qsizetype k = 0; k < pieces.size(); ++k) {
    if (k == 2) {
      cells.append(pieces.mid(2, 3).join(QLatin1Char(' ')));
      k = 4;
    } else {
      cells.append(pieces.at(k));
    }
  }
  return cells;
}

RawCountData RawCountFile::readData(const QString& path) {
  const QStringList lines = linesOf(path);
  if (lines.isEmpty()) failed(path, QStringLiteral("no serial number line"));
  RawCountData data;
  data.serialNumber = unquoted(lines.first());
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines.at(i).trimmed().isEmpty()) continue;
    data.rows.append(cellsOfLine(lines.at(i)));
  }
  return data;
}

void RawCountFile::writeQuoted(const QString& path, const QStringList& lines) {
  QByteArray content;
  for (const QString& line : lines) content += quoted(line);
  save(path, content);
}

QStringList RawCountFile::readQuoted(const QString& path, int count) {
  const QStringList lines = linesOf(path);
  if (lines.size() < count)
    failed(path, QStringLiteral("%1 lines where %2 are expected").arg(lines.size()).arg(count));
  QStringList out;
  for (int i = 0; i < count; ++i) out.append(unquoted(lines.at(i)));
  return out;
}

}  // namespace rawprobe
