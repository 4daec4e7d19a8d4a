/*
 * Wraps a QCommandLineParser so that every program rejects unusable arguments the same way. check
 * parses the arguments and lets --help through. It refuses any option given twice unless
 * allowRepeated named it, and it enforces the positional count. processOrExit turns that answer
 * into help output or a call to failWithUsage. processBeforeApplication records argc and argv, so
 * that failWithUsage, which exits with code 2, can build a temporary QCoreApplication when the
 * program has none yet.
 */
#include "platform/core/commandline.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace platform {

CommandLine::CommandLine(QCommandLineParser& parser, int minPositional, int maxPositional)
    : m_parser(parser), m_minPositional(minPositional), m_maxPositional(maxPositional) {
  m_parser.addHelpOption();
}

void CommandLine::allowRepeated(const QString& option) { m_repeatable << option; }

std::optional<QString> CommandLine::check(const QStringList& arguments) {
  // The program name is set before parsing, so failWithUsage can name the program even when
  // parsing fails; an empty list leaves it unchanged.
  if (!arguments.isEmpty()) m_program = QFileInfo(arguments.front()).fileName();
  if (!m_parser.parse(arguments)) return m_parser.errorText();
  if (m_parser.isSet(QStringLiteral("help"))) return std::nullopt;
  const QStringList given = m_parser.optionNames();
  // optionNames lists a name once for each time it was given, so a count above one means
  // repetition; the first such name is reported, prefixed "-" when one letter long.
  for (const QString& name : given)
    if (given.count(name) > 1 && !m_repeatable.contains(name))
      return QStringLiteral("%1%2 is given more than once").arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
  const QStringList positional = m_parser.positionalArguments();
  // The first surplus argument is named: with a maximum of 1, index 1 (the second argument) is
  // quoted.
  if (positional.size() > m_maxPositional)
    return QStringLiteral("unexpected argument '%1'").arg(positional.value(m_maxPositional));
  if (positional.size() < m_minPositional) return QStringLiteral("missing argument");
  return std::nullopt;
}

void CommandLine::processOrExit(const QStringList& arguments) {
  if (const std::optional<QString> reason = check(arguments)) failWithUsage(*reason);
  if (m_parser.isSet(QStringLiteral("help"))) {
    std::fputs(m_parser.helpText().toLocal8Bit().constData(), stdout);
    std::exit(0);
  }
}

void CommandLine::processBeforeApplication(int& argc, char** argv, const QStringList& arguments) {
  m_argc = &argc;
  m_argv = argv;
  // Only a failing check or --help needs the temporary QCoreApplication made next; valid arguments
  // return with no application created.
  if (!check(arguments) && !m_parser.isSet(QStringLiteral("help"))) return;
  QCoreApplication app(argc, argv);
  processOrExit(arguments);
}

QStringList CommandLine::processBeforeApplication(int& argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  processBeforeApplication(argc, argv, arguments);
  return arguments;
}

std::optional<int> CommandLine::integer(const QString& option, int minimum, int maximum, QString* reason) const {
  const QString text = m_parser.value(option).trimmed();
  bool ok = false;
  // The value is read as a long long, so the range test happens before it is narrowed to int.
  const qlonglong value = text.toLongLong(&ok, 10);
  if (ok && value >= minimum && value <= maximum) return static_cast<int>(value);
  if (reason)
    *reason = QStringLiteral("--%1: '%2' is not a whole number from %3 to %4")
                  .arg(option, m_parser.value(option))
                  .arg(minimum)
                  .arg(maximum);
  return std::nullopt;
}

int CommandLine::integerOrExit(const QString& option, int minimum, int maximum) const {
  QString reason;
  const std::optional<int> value = integer(option, minimum, maximum, &reason);
  if (!value) failWithUsage(reason);
  return *value;
}

void CommandLine::failWithUsage(const QString& reason) const {
  // The usage names the program by the application's arguments: without an application yet, it would
  // say "<executable_name>".
  std::optional<QCoreApplication> app;
  if (!QCoreApplication::instance() && m_argc && m_argv) app.emplace(*m_argc, m_argv);
  std::fprintf(stderr, "%s: %s\n\n%s", m_program.toLocal8Bit().constData(), reason.toLocal8Bit().constData(),
               m_parser.helpText().toLocal8Bit().constData());
  std::fflush(stderr);
  std::exit(kUsageExitCode);
}

}  // namespace platform
