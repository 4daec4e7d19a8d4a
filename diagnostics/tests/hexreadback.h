#pragma once
// Reads a written configuration file back to bytes with the standard tools, objcopy and srec_cat,
// and gives the bytes a table must come back as. The file's zero-length record of type 03, kept for
// the analyser's loader, is no standard record (a start address record holds four bytes) and both
// tools refuse it, so that one line is left out of what they are handed.
#include "diagnostics/configtable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace rawprobe::testing {

// The 192 bytes from 0x8180: high bytes of the error steps, their low bytes, the extra steps.
inline QByteArray expectedImage(const ConfigTable& table) {
  QByteArray bytes;
  for (int i = 0; i < ConfigTable::kPositions; ++i) bytes += char(table.step(i) / 256);
  for (int i = 0; i < ConfigTable::kPositions; ++i) bytes += char(table.step(i) % 256);
  for (int i = 0; i < ConfigTable::kPositions; ++i) bytes += char(table.extra(i));
  return bytes;
}

inline QByteArray fileContent(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class HexTool { Objcopy, SrecCat };

// The file's data bytes as the tool reads them; a refusal fails the test with the tool's words.
inline QByteArray readBack(HexTool tool, const QString& hexPath) {
  const QString program = tool == HexTool::Objcopy ? QStringLiteral("objcopy") : QStringLiteral("srec_cat");
  EXPECT_FALSE(QStandardPaths::findExecutable(program).isEmpty()) << program.toStdString() << " (scripts/install-deps.sh)";
  const QString standard = hexPath + QStringLiteral(".std");
  const QString binary = hexPath + QStringLiteral(".bin");
  {
    QFile out(standard);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fileContent(hexPath).replace(":00000003FD\r\n", ""));
  }
  const QStringList arguments =
      tool == HexTool::Objcopy
          ? QStringList{QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"), QStringLiteral("binary"), standard, binary}
          : QStringList{standard, QStringLiteral("-Intel"), QStringLiteral("-offset"), QStringLiteral("-0x8180"),
                        QStringLiteral("-o"), binary, QStringLiteral("-Binary")};
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
  return fileContent(binary);
}

}  // namespace rawprobe::testing
