#pragma once
// Reading a program's command line, the same way in every program: an unknown option, an option given
// more than once (a second value would otherwise win without a word), an argument the program does not
// take, or a number that is malformed or out of range ends the program before it touches anything, with
// the reason and the usage on standard error and exit code 2.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

class CommandLine {
 public:
  static constexpr int kUsageExitCode = 2;

  // `parser` holds the program's options; a help option is added here.
  CommandLine(QCommandLineParser& parser, int minPositional = 0, int maxPositional = 0);

  // `option` (by its long name) may be given more than once: each value counts (QCommandLineParser::values).
  void allowRepeated(const QString& option);

  // The reason the arguments cannot be used, or nothing; --help is not an error.
  std::optional<QString> check(const QStringList& arguments);
  // check(), then: --help prints the usage and exits 0; an error exits with kUsageExitCode.
  void processOrExit(const QStringList& arguments);
  // processOrExit() for a program that reads its arguments before its own application object exists
  // (so that a mistyped option never opens a window): the usage is printed under a core application
  // made for it alone.
  void processBeforeApplication(int& argc, char** argv, const QStringList& arguments);
  // The same with the arguments read from argv; answers them.
  QStringList processBeforeApplication(int& argc, char** argv);

  // The whole number given for `option` (or its default), from `minimum` to `maximum`; the reason when
  // it is not one.
  std::optional<int> integer(const QString& option, int minimum, int maximum, QString* reason) const;
  // integer(), exiting with the usage when the value cannot be used.
  int integerOrExit(const QString& option, int minimum, int maximum) const;

  // Prints "<program>: <reason>" and the usage to standard error and exits with kUsageExitCode. Called
  // before the program's application object exists (after processBeforeApplication), the usage is
  // printed under one made for it alone, so that it names the program.
  [[noreturn]] void failWithUsage(const QString& reason) const;

 private:
  QCommandLineParser& m_parser;
  int m_minPositional;
  int m_maxPositional;
  QStringList m_repeatable;
  QString m_program;
  int* m_argc = nullptr;  // the command line processBeforeApplication was given
  char** m_argv = nullptr;
};

}  // namespace platform
