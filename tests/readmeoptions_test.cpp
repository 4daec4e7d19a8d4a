// The README lists every option of every program, and only those: each program's usage (--help) is read
// and compared with the option table under the program's name in "Programs and their options".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

// The options of the program's own usage, without the two every program has.
QSet<QString> usageOptions(const QString& program) {
  QProcess process;
  process.start(program, {QStringLiteral("--help")});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {QStringLiteral("(no usage)")};
  QSet<QString> options;
  // Option lines are indented by two; the wrapped lines of a description by more.
  static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[a-z][a-z-]*)"));
  for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch found = option.match(line);
    if (found.hasMatch()) options << found.captured(1);
  }
  options.remove(QStringLiteral("--help"));
  options.remove(QStringLiteral("--help-all"));
  return options;
}

// The README's section on the programs, by program name: the options of the table that follows the
// paragraph opening with the program's path.
std::map<QString, QSet<QString>> readmeOptions() {
  QFile file(QStringLiteral(VL_README));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  const qsizetype start = text.indexOf(QStringLiteral("\n## Programs and their options\n"));
  if (start < 0) return {};
  const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
  const QString section = text.mid(start, end < 0 ? -1 : end - start);
  static const QRegularExpression path(QStringLiteral("^`build/[^ `]*/([^/ `]+)[ `]"));
  static const QRegularExpression row(QStringLiteral("^\\| `(--[a-z][a-z-]*)"));
  std::map<QString, QSet<QString>> programs;
  QString current;
  for (const QString& line : section.split(QLatin1Char('\n'))) {
    if (const QRegularExpressionMatch named = path.match(line); named.hasMatch()) {
      current = named.captured(1);
      programs[current];
    } else if (const QRegularExpressionMatch listed = row.match(line); listed.hasMatch() && !current.isEmpty()) {
      programs[current] << listed.captured(1);
    }
  }
  return programs;
}

std::string joined(const QSet<QString>& options) {
  QStringList list(options.begin(), options.end());
  list.sort();
  return list.join(QLatin1Char(' ')).toStdString();
}

TEST(ReadmeOptions, EveryProgramsOptionsAreListedInTheReadmeAndNoOthers) {
  const std::map<QString, QSet<QString>> readme = readmeOptions();
  const QStringList programs = {VL_HOST_PROGRAM,    VL_ANALYSER_SIM_PROGRAM, VL_LIS_SIM_PROGRAM,
                                VL_CREATEDB_PROGRAM, VL_BACKUP_PROGRAM,      VL_IPWATCH_PROGRAM,
                                VL_LOGVIEW_PROGRAM,  VL_BATCHPRINT_PROGRAM,  VL_EXPORT_PROGRAM,
                                VL_LAYOUTEDITOR_PROGRAM, VL_QCGRAPH_PROGRAM};
  EXPECT_EQ(readme.size(), static_cast<size_t>(programs.size()));
  for (const QString& program : programs) {
    const QString name = QDir(program).dirName();
    SCOPED_TRACE(name.toStdString());
    const auto listed = readme.find(name);
    ASSERT_NE(listed, readme.end()) << "no paragraph opening with its path";
    EXPECT_EQ(joined(listed->second), joined(usageOptions(program)));
  }
}

}  // namespace
