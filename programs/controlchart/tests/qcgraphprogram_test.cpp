// The program vl-qcgraph itself: its command line (usage and exit code 2 for what it does not take),
// a clean end on SIGTERM, and its end when the host that started it ends; the build's painter of its
// help pictures, quiet where no session names a runtime folder.
#include "programs/common/tests/saidthenclosed.h"
#include "programs/controlchart/tests/qcgraphtestdata.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const QString kProgram = QStringLiteral(VL_QCGRAPH_PROGRAM);

struct Outcome {
  int exitCode;
  QString errors;
};

Outcome run(const QStringList& arguments) {
  QProcess process;
  process.start(kProgram, arguments);
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardError())};
}

// Reads the descriptor until `text` has come or the writer closed it; generous, never a timing check.
bool readUntil(int fd, const QByteArray& text, QByteArray* seen) {
  while (!seen->contains(text)) {
    pollfd one{fd, POLLIN, 0};
    if (::poll(&one, 1, 60000) <= 0) return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen->append(buffer, n);
  }
  return true;
}

// Waits for the process to end, at most a minute; answers its wait status, or -1 (then it is killed).
int waitEnd(pid_t pid) {
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    ::usleep(100000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace

TEST(QCGraphProgram, RefusesWhatItDoesNotTakeWithItsUsage) {
  trendscope::testsupport::QCGraphTestData data;
  const QStringList cases[] = {{"--bogus"}, {"FALSE", "TRUE"}, {"-x"}};
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const Outcome result = run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Usage"))) << result.errors.toStdString();
  }
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
}

TEST(QCGraphProgram, EndsCleanlyOnSigterm) {
  trendscope::testsupport::QCGraphTestData data;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(kProgram, {QStringLiteral("false")});
  ASSERT_TRUE(process.waitForStarted(60000));
  QByteArray seen;
  while (!seen.contains("QC graph started") && process.waitForReadyRead(60000)) seen += process.readAll();
  ASSERT_TRUE(seen.contains("(Done hidden)")) << seen.toStdString();
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_TRUE((seen + process.readAll()).contains("QC graph ended"));
}

TEST(QCGraphProgram, EndsWhenTheHostThatStartedItEnds) {
  trendscope::testsupport::QCGraphTestData data;
  // This test takes the orphaned program as its own child, so it can see it end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // A stand-in host: a shell that starts the program and then waits.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const QByteArray program = kProgram.toLocal8Bit();
  char sh[] = "/bin/sh", dashC[] = "-c", script[] = "\"$0\" FALSE & echo \"pid $! \"; wait";
  char* arguments[] = {sh, dashC, script, const_cast<char*>(program.constData()), nullptr};
  pid_t host = 0;
  ASSERT_EQ(::posix_spawn(&host, "/bin/sh", &actions, nullptr, arguments, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);

  QByteArray seen;
  ASSERT_TRUE(readUntil(pipeFds[0], "QC graph started", &seen)) << seen.toStdString();
  const qsizetype at = seen.indexOf("pid ");
  ASSERT_GE(at, 0);
  const pid_t graph = static_cast<pid_t>(seen.mid(at + 4, seen.indexOf(' ', at + 4) - at - 4).toInt());
  ASSERT_GT(graph, 0);

  ::kill(host, SIGKILL);
  ASSERT_EQ(::waitpid(host, nullptr, 0), host);
  const int status = waitEnd(graph);
  readUntil(pipeFds[0], "QC graph ended", &seen);
  ::close(pipeFds[0]);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_NE(status, -1) << "the program outlived its host";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(seen.contains("QC graph ended")) << seen.toStdString();
}

// The build paints the help pictures as whatever account builds, often one without a session (su, ssh,
// a container): no XDG_RUNTIME_DIR, a TMPDIR of its own. The painter takes its runtime folder there
// itself, and Qt has nothing to warn about.
TEST(HelpPictures, ArePaintedWithoutAWarningWhereNoSessionNamesARuntimeFolder) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.insert(QStringLiteral("TMPDIR"), temp.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess painter;
  painter.setProcessEnvironment(environment);
  const QString folder = QDir(temp.path()).filePath(QStringLiteral("multimedia"));
  painter.start(QStringLiteral(VL_QCHELP_PROGRAM), {folder});
  ASSERT_TRUE(painter.waitForFinished(120000));
  const QString errors = QString::fromUtf8(painter.readAllStandardError());
  EXPECT_EQ(painter.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(painter.exitCode(), 0) << errors.toStdString();
  EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("TrendscopeHelpFile_English.bmp"))));
  EXPECT_FALSE(errors.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << errors.toStdString();
  // The folder it took is under that TMPDIR.
  EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("runtime-*")}, QDir::Dirs).size(), 1);
}

// A graph whose data cannot be loaded (here a main database that is not one; on a full disk, one that
// cannot be opened) says why with the file named, in its message box and on standard error, and ends
// with exit code 1 once the box is closed (SIGTERM, as a person closing it): it never stands as an empty
// window, which with Done hidden only the host could end.
TEST(QCGraphProgram, EndsSayingWhyWhenItsDataCannotBeLoaded) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString notADatabase = folder.filePath(QStringLiteral("VARENLUX1000.db"));
  const QString store = folder.filePath(QStringLiteral("VARENLUX1000.ini"));
  {
    QFile file(notADatabase);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(4096, 'x')), 4096);
    QFile settings(store);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    const QByteArray text = QStringLiteral("[PATHS]\nPATH_TO_MAINDB=%1\n").arg(notADatabase).toUtf8();
    ASSERT_EQ(settings.write(text), text.size());
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), store);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // A window that stood would say so and end with exit code 0.
  environment.insert(QStringLiteral("VL_FIRST_WINDOW_PROBE"), QStringLiteral("1"));
  const common::testsupport::SaidThenClosed run =
      common::testsupport::runUntilSaidThenClose(kProgram, {QStringLiteral("false")}, environment, notADatabase.toUtf8());
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, 1) << run.said.toStdString();
  EXPECT_TRUE(run.said.contains(notADatabase.toUtf8())) << run.said.toStdString();
  EXPECT_FALSE(run.said.contains("first window")) << run.said.toStdString();
}
