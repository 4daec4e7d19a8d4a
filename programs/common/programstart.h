#pragma once
// The one start of every program of the workstation (export, QC graph, event log viewer, batch print,
// layout editor, backup), in this order:
//   1. the command line, before any application object: --help prints the usage (which names
//      VARENLUX1000_SETTINGS) and ends with 0; an unknown option, an argument the program does not take
//      or a malformed number ends with the reason, the usage and exit code 2, before anything is made;
//   2. once the application object exists: the program's title in words on its message boxes, the end
//      on SIGTERM/SIGINT/SIGHUP (whatever window or message box is open), the file-access rule (umask) read
//      from the settings store, a data folder whose restore was cut short refused before anything of it
//      is written or opened (platform::RestoreMarker), the store's data folder kept (platform::StoreFolder::check: a moved or
//      copied folder's store pointed at the folder, a named store that is not there refused),
//      file-access notices into the event log, the one-copy guard, the
//      settings the program cannot do without, and the configured language.
// Whatever stops the start is said on standard error as a time-stamped line and, for a program with a
// window, in a message box titled with the program's title; the program then ends with its exit code:
//   1 the configuration (language) could not be read, 3 another copy is running (its notice closes
//   itself after a few seconds), 4 the settings store cannot be read or lacks a setting the program needs,
//   5 the program needs a window system and none can be had (no display).
// Its end: exec() answers 6 when a window ended the program on a fatal error (FatalMessage), and however
// the loop ended (a signal, a window's Close or Done, the last window closed) first cuts the waits of the
// prints under way on the printer service and says which print cut so was not made.
#include "platform/core/commandline.h"
#include "programs/common/singleinstance.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <memory>

class QCoreApplication;

namespace platform {
class Error;
}

namespace common {

class ProgramStart {
 public:
  enum ExitCode : int { kDone = 0, kFailed = 1, kUsage = 2, kAnotherCopy = 3, kSettings = 4, kNoDisplay = 5, kFatal = 6 };
  // How long a second copy's notice stands before it closes itself.
  static constexpr int kAnotherCopyNoticeMs = 5000;

  struct Program {
    QString name;         // the command, "vl-logview": its lock file and terminal lines
    QString title;        // in words, "Event Log Viewer": message boxes and windows
    QString description;  // the first paragraph of --help
  };
  // Where the program's messages go: a window program also shows them in a message box.
  enum class Face { Window, Terminal };
  struct Needs {
    Face face = Face::Window;
    QStringList settings;       // keys of section [PATHS] the program cannot do without
    bool oneCopy = true;        // one copy at a time (exit code 3 for a second)
    bool readLanguage = true;   // read the configured language
    bool endOnSignal = true;    // SIGTERM, SIGINT and SIGHUP end the event loops (a program without one keeps the default end)
  };

  explicit ProgramStart(Program program, int minPositional = 0, int maxPositional = 0);
  ~ProgramStart();
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  // The parser to add the program's options to before readCommandLine().
  QCommandLineParser& parser() { return m_parser; }
  const platform::CommandLine& commandLine() const { return m_commandLine; }
  // Step 1, before the application object is made: names the runtime folder Qt asks for when the session
  // names none (see platform::RuntimeFolder). Ends the process on --help and on wrong use.
  void readCommandLine(int& argc, char** argv);

  // Before the application object of every start that makes windows (a user's, or a server's that has
  // no face of its own yet needs them): 0 when the window system can be had, else kNoDisplay (the
  // reason said on standard error), where Qt would abort.
  int needWindowPlatform() const;

  // Step 2. 0 to go on, else the exit code to end with (the reason already told).
  int start(QCoreApplication& app, const Needs& needs);
  // The one-copy guard on its own, for a program whose lock depends on its settings (start() with
  // needs.oneCopy false first): 0 when this copy holds `lockFile`, else the exit code (reason told).
  int holdOneCopy(const QString& lockFile, const QString& lockedThing, Face face);
  // The application's event loop, unless a signal already asked the program to end; kFatal when a
  // window ended it on a fatal error. After the loop, however it ended, the prints under way are cut and
  // waited for (endPrints).
  int exec();

  const Program& program() const { return m_program; }
  // Cuts the waits on the printer service of every thread without a cut of its own, waits for the
  // thread pool's work to end and says on standard error which print was not made for it.
  void endPrints() const;
  // A time-stamped line on standard error: "yyyy-MM-dd HH:mm:ss  <line>".
  static void say(const QString& line);
  // say(), and for a window program a message box with the program's title; with `closeAfterMs` the box
  // closes itself after that long (a notice nobody has to answer).
  void tell(const QString& text, Face face, int closeAfterMs = 0) const;
  // tell() of an error as a person reads it.
  void tellError(const QString& what, const platform::Error& error, Face face) const;

 private:
  Program m_program;
  QCommandLineParser m_parser;
  platform::CommandLine m_commandLine;
  QCoreApplication* m_app = nullptr;
  std::unique_ptr<SingleInstance> m_guard;
};

// "yyyy-MM-dd HH:mm:ss" of now, the stamp of the programs' lines on the terminal.
QString timeStamp();

}  // namespace common
