#pragma once
// What a program said, held against the lines a test expects of it: each line it must say, and each it
// must never say, named on its own with the whole output when it fails.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace roadtest {

inline void expectSaid(const QString& output, const QStringList& lines, const QStringList& neverLines = {}) {
  for (const QString& line : lines) EXPECT_TRUE(output.contains(line)) << line.toStdString() << "\n---\n" << output.toStdString();
  for (const QString& line : neverLines)
    EXPECT_FALSE(output.contains(line)) << "never: " << line.toStdString() << "\n---\n" << output.toStdString();
}

}  // namespace roadtest
