// The documentation lists every option of every program, and only those: each program's usage (--help) is
// read and compared with the option table under the program's name in the options of docs/programs.md.
#include "tests/documentation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The page of the programs' options, by program name: the options of the table that follows the paragraph
// opening with the program's path.
std::map<QString, QSet<QString>> readmeOptions() {
  const QString text = roadtest::documentationPage(QFileInfo(QStringLiteral(VL_README)).absolutePath() +
                                                   QStringLiteral("/docs/programs.md"));
  const qsizetype start = text.indexOf(QStringLiteral("\n## Options\n"));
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

namespace {

// Every word of a bash array that scripts/install-deps.sh sets or adds to (`NAME=(...)`, `NAME+=(...)`).
QStringList installedBy(const QString& script, const QString& array) {
  QFile file(script);
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("(%1 not read)").arg(script)};
  const QRegularExpression set(QStringLiteral("(?:^|\\n)%1\\+?=\\(([^)]*)\\)").arg(array));
  QStringList words;
  for (auto found = set.globalMatch(QString::fromUtf8(file.readAll())); found.hasNext();)
    words << found.next().captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return words;
}

}  // namespace

// The documented dependencies name every Debian package the install script installs and every locale it
// makes: a person setting a machine up by hand from the table has what the build and the tests need.
TEST(ReadmeDependencies, NameEveryPackageAndLocaleTheInstallScriptInstalls) {
  const QString text = roadtest::documentationPage(QFileInfo(QStringLiteral(VL_README)).absolutePath() +
                                                   QStringLiteral("/docs/dependencies.md"));
  ASSERT_FALSE(text.isEmpty());
  // The first column of the table: the packages, with the locales a package makes in brackets.
  QStringList named;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("| ")) && !line.startsWith(QLatin1String("|---")))
      named << line.section(QLatin1Char('|'), 1, 1).split(QRegularExpression(QStringLiteral("[\\s,()]+")), Qt::SkipEmptyParts);
  const QString script = QFileInfo(QStringLiteral(VL_README)).absolutePath() + QStringLiteral("/scripts/install-deps.sh");
  const QStringList packages = installedBy(script, QStringLiteral("packages"));
  const QStringList locales = installedBy(script, QStringLiteral("test_locales"));
  ASSERT_GT(packages.size(), 10) << packages.join(' ').toStdString();
  ASSERT_FALSE(locales.isEmpty());
  for (const QString& word : packages + locales) EXPECT_TRUE(named.contains(word)) << word.toStdString() << " is not named";
}

// A profiler's dump or a session's log left at the top of the checkout is never taken into the tree.
TEST(CheckoutTree, KeepsProfilerDumpsAndSessionLogsOut) {
  const QString checkout = QFileInfo(QStringLiteral(VL_README)).absolutePath();
  QProcess git;
  git.start(QStringLiteral("git"), {QStringLiteral("-C"), checkout, QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")});
  if (!git.waitForFinished(30000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
    GTEST_SKIP() << "not a git checkout, or no git";
  for (const char* name : {"f2.out", "callgrind.out.16772", "perf.data", "f2.log"}) {
    SCOPED_TRACE(name);
    git.start(QStringLiteral("git"), {QStringLiteral("-C"), checkout, QStringLiteral("check-ignore"), QStringLiteral("-q"),
                                      QStringLiteral("--no-index"), QString::fromLatin1(name)});
    ASSERT_TRUE(git.waitForFinished(30000));
    EXPECT_EQ(git.exitCode(), 0) << name << " would be taken into the tree";
  }
}
