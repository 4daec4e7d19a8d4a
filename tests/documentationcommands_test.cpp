// Every command the README and the pages of docs/ show in their code blocks can be typed as it stands: the
// program under build/ is one this build makes, the script under scripts/ is in the checkout, and each
// option the command gives is one its usage (--help) names. Nothing of the commands themselves is run.
#include "tests/documentation.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdint>

namespace {

struct ShownCommand {
  QString where;    // page:line
  QString program;  // build/... or scripts/...
  QStringList options;
};

// The commands of build/ and scripts/ in the code blocks (lines indented by four or more) of one page: the
// words after the environment's NAME=value ones, up to a comment.
QList<ShownCommand> commandsOf(const QString& page) {
  static const QRegularExpression comment(QStringLiteral("\\s+#\\s.*$"));
  static const QRegularExpression assignment(QStringLiteral("^[A-Z_][A-Z0-9_]*=\\S*$"));
  static const QRegularExpression option(QStringLiteral("^(--[a-z][a-z0-9_-]*)"));
  QList<ShownCommand> commands;
  const QStringList lines = roadtest::documentationPage(page).split(QLatin1Char('\n'));
  for (qsizetype number = 0; number < lines.size(); ++number) {
    const QString& line = lines[number];
    if (!line.startsWith(QLatin1String("    "))) continue;
    QStringList words = QString(line).remove(comment).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    while (!words.isEmpty() && assignment.match(words.first()).hasMatch()) words.removeFirst();
    if (words.isEmpty() || !(words.first().startsWith(QLatin1String("build/")) || words.first().startsWith(QLatin1String("scripts/"))))
      continue;
    ShownCommand command{QStringLiteral("%1:%2").arg(QFileInfo(page).fileName()).arg(number + 1), words.takeFirst(), {}};
    for (const QString& word : words)
      if (const QRegularExpressionMatch found = option.match(word); found.hasMatch()) command.options << found.captured(1);
    commands << command;
  }
  return commands;
}

// The file a shown program path stands for: build/... in this build, scripts/... in the checkout.
QString fileOf(const QString& program) {
  if (program.startsWith(QLatin1String("build/"))) return QStringLiteral(VL_BUILD_FOLDER "/") + program.mid(6);
  return QFileInfo(QStringLiteral(VL_README)).absolutePath() + QLatin1Char('/') + program;
}

// Every option the program's usage names; {"(no usage)"} when --help does not end with 0.
QSet<QString> usageOf(const QString& file) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (file.endsWith(QLatin1String(".sh")))
    process.start(QStringLiteral("bash"), {file, QStringLiteral("--help")});
  else
    process.start(file, {QStringLiteral("--help")});
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {QStringLiteral("(no usage)")};
  static const QRegularExpression option(QStringLiteral("--[a-z][a-z0-9_-]*"));
  QSet<QString> options;
  for (const QRegularExpressionMatch& found : option.globalMatch(QString::fromLocal8Bit(process.readAll())))
    options << found.captured(0);
  return options;
}

TEST(DocumentationCommands, EveryShownCommandNamesAProgramOfTheBuildAndOnlyOptionsItsUsageNames) {
  QList<ShownCommand> commands;
  for (const QString& page : roadtest::documentationFiles(QStringLiteral(VL_README))) commands << commandsOf(page);
  // The README's own commands are among them (the reading found the code blocks at all).
  QSet<QString> programs;
  for (const ShownCommand& command : commands) programs << command.program;
  for (const char* shown : {"scripts/run-main.sh", "scripts/run-tests.sh", "build/programs/backup/vl-backup",
                            "scripts/restore-backup.sh", "scripts/switch-lis.sh"})
    EXPECT_TRUE(programs.contains(QLatin1String(shown))) << shown << " is shown in no code block";

  QMap<QString, QSet<QString>> usages;
  for (const ShownCommand& command : commands) {
    SCOPED_TRACE((command.where + QLatin1Char(' ') + command.program).toStdString());
    const QFileInfo file(fileOf(command.program));
    if (!file.isFile()) {
      ADD_FAILURE() << file.filePath().toStdString() << " is not there";
      continue;
    }
    EXPECT_TRUE(file.isExecutable()) << file.filePath().toStdString() << " cannot be run";
    if (command.options.isEmpty()) continue;
    if (!usages.contains(file.filePath())) usages.insert(file.filePath(), usageOf(file.filePath()));
    const QSet<QString>& usage = usages[file.filePath()];
    for (const QString& option : command.options)
      EXPECT_TRUE(usage.contains(option)) << option.toStdString() << " is not in the usage of " << command.program.toStdString();
  }
}

// The pages link each other by their file names: every link to a page of the checkout leads to a file.
TEST(DocumentationCommands, EveryLinkToAPageOfTheCheckoutLeadsToAFile) {
  static const QRegularExpression link(QStringLiteral("\\]\\(([^)#:]+)(?:#[^)]*)?\\)"));
  for (const QString& page : roadtest::documentationFiles(QStringLiteral(VL_README))) {
    const QString folder = QFileInfo(page).absolutePath();
    for (const QRegularExpressionMatch& found : link.globalMatch(roadtest::documentationPage(page))) {
      const QString target = folder + QLatin1Char('/') + found.captured(1);
      EXPECT_TRUE(QFileInfo::exists(target)) << QFileInfo(page).fileName().toStdString() << " links "
                                             << found.captured(1).toStdString() << ", which is not there";
    }
  }
}

// The event log viewer lists an event numbered 0x80040200 + n as n: every event number the pages give is
// given as the viewer lists it, beside the hex form the host's output writes ("31240 (0x80047C08)" or
// "(31240: 0x80047C08"), and each page that gives one says the rule.
TEST(DocumentationCommands, EveryEventNumberIsGivenAsTheEventLogViewerListsIt) {
  static const QRegularExpression hex(QStringLiteral("0x8004[0-9A-Fa-f]{4}(?![0-9A-Fa-f])"));
  constexpr uint32_t kViewerBase = 0x80040200u;
  int given = 0;
  for (const QString& page : roadtest::documentationFiles(QStringLiteral(VL_README))) {
    const QString text = roadtest::documentationPage(page);
    bool any = false;
    for (const QRegularExpressionMatch& found : hex.globalMatch(text)) {
      const uint32_t number = found.captured(0).toUInt(nullptr, 16);
      if (number == kViewerBase) continue;  // the rule itself
      any = true;
      ++given;
      const QString listed = QString::number(number - kViewerBase);
      const QString before = text.mid(std::max<qsizetype>(0, found.capturedStart() - listed.size() - 3),
                                      std::min<qsizetype>(found.capturedStart(), listed.size() + 3));
      EXPECT_TRUE(before.endsWith(listed + QStringLiteral(" (")) || before.endsWith(QLatin1Char('(') + listed + QStringLiteral(": ")))
          << QFileInfo(page).fileName().toStdString() << " gives " << found.captured(0).toStdString() << " without "
          << listed.toStdString() << ", as the event log viewer lists it";
    }
    if (any) {
      EXPECT_TRUE(text.contains(QStringLiteral("0x80040200 + n as n")))
          << QFileInfo(page).fileName().toStdString() << " gives event numbers without the viewer's rule";
    }
  }
  EXPECT_GT(given, 0);
}

// The host's page opens with how to stop it safely and what a stop leaves to the next start, in its first
// command block.
TEST(DocumentationCommands, TheHostsPageOpensWithHowToStopItAndWhatAStopLeaves) {
  const QString page = QFileInfo(QStringLiteral(VL_README)).absolutePath() + QStringLiteral("/docs/host.md");
  const QStringList lines = roadtest::documentationPage(page).split(QLatin1Char('\n'));
  QString firstBlock;
  bool inBlock = false;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("    "))) {
      inBlock = true;
      firstBlock += line + QLatin1Char('\n');
    } else if (inBlock && !line.trimmed().isEmpty()) {
      break;
    }
  }
  EXPECT_TRUE(firstBlock.contains(QStringLiteral("kill -TERM"))) << firstBlock.toStdString();
  EXPECT_TRUE(firstBlock.contains(QStringLiteral("a safe stop"))) << firstBlock.toStdString();
  EXPECT_TRUE(firstBlock.contains(QStringLiteral("left, said, to the next start"))) << firstBlock.toStdString();
}

}  // namespace
