#pragma once
// A check after a test suite that it left the temporary folder (TMPDIR) as it found it: what the suite
// made there (its own temporary folders, the lock files of the programs it started) is gone when the
// last test has ended. Registered by a suite's own file:
//   const auto* tmpdirCheck = ::testing::AddGlobalTestEnvironment(new platform::testing::TmpdirUnchanged);
// The suite should run with a TMPDIR of its own (the D-Bus tests do), as other suites running at the
// same time add and remove their own entries.
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QStringList>

namespace platform::testing {

class TmpdirUnchanged : public ::testing::Environment {
 public:
  void SetUp() override { m_before = entries(); }
  void TearDown() override {
    QStringList left;
    for (const QString& name : entries())
      if (!m_before.contains(name)) left << name;
    EXPECT_TRUE(left.isEmpty()) << "left in " << QDir::tempPath().toStdString() << ": " << left.join(QStringLiteral(", ")).toStdString();
  }

 private:
  static QSet<QString> entries() {
    const QStringList names = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
  }
  QSet<QString> m_before;
};

}  // namespace platform::testing
