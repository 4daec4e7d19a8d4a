// vl-ipwatch run as a person runs it, on a line whose other end (this test, as the analyser) hangs up.
#include "platform/serial/pseudoterminal.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {
constexpr int kPatienceMs = 20000;

// CPU time the process has used so far, user and system, in clock ticks.
long cpuTicks(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The fields after the program name (in parentheses, which may hold blanks): state is the first,
  // user time the twelfth, system time the thirteenth.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return fields.value(11).toLong() + fields.value(12).toLong();
}

class Watcher {
 public:
  explicit Watcher(const QString& device) {
    m_process.start(QStringLiteral(VL_IPWATCH_PROGRAM),
                    {device, QStringLiteral("--link-wait-ms"), QString::number(kPatienceMs), QStringLiteral("--lot-message"),
                     QStringLiteral("A0").repeated(24)});
  }
  ~Watcher() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(kPatienceMs);
    }
  }
  bool started() { return m_process.waitForStarted(kPatienceMs); }
  qint64 pid() const { return m_process.processId(); }
  // Waits until the output holds `text`.
  bool saw(const QString& text) {
    QElapsedTimer waited;
    waited.start();
    while (!output().contains(text)) {
      if (waited.elapsed() > kPatienceMs || m_process.state() == QProcess::NotRunning) return false;
      m_process.waitForReadyRead(100);
    }
    return true;
  }
  // The exit code once it ended by itself, or -1.
  int finish() {
    if (!m_process.waitForFinished(kPatienceMs) || m_process.exitStatus() != QProcess::NormalExit) return -1;
    return m_process.exitCode();
  }
  // What it printed on standard output: the watched line's records and events.
  QString output() {
    m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
    return m_output;
  }
  // What it said on standard error: why it ended.
  QString errors() {
    m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_errors;
  }

 private:
  QProcess m_process;
  QString m_output;
  QString m_errors;
};
}  // namespace

TEST(IpwatchProgram, EndsSayingSoWhenTheLineHangsUpAndNeverSpinsOnIt) {
  const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\S"));
  for (const bool afterLinkTest : {true, false}) {
    SCOPED_TRACE(afterLinkTest ? "hung up while watching" : "hung up during the link test");
    platform::serial::PseudoTerminal analyser;
    Watcher watcher(analyser.slavePath());
    ASSERT_TRUE(watcher.started());
    ASSERT_EQ(analyser.readExactly(1, kPatienceMs), QByteArray("Y"));
    if (afterLinkTest) {
      analyser.write("Y");
      ASSERT_EQ(analyser.readExactly(1, kPatienceMs), QByteArray("G"));
      ASSERT_TRUE(watcher.saw(QStringLiteral("Run mode: watching the line"))) << watcher.output().toStdString();
      // Waiting on an open, quiet line costs next to no CPU time.
      const long before = cpuTicks(watcher.pid());
      QThread::msleep(2000);
      const long used = cpuTicks(watcher.pid()) - before;
      EXPECT_GE(before, 0);
      EXPECT_LT(used, 20) << "clock ticks in two seconds of a quiet line";
    }
    analyser.hangUp();
    EXPECT_EQ(watcher.finish(), 5) << watcher.output().toStdString() << watcher.errors().toStdString();
    const QStringList lines = watcher.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    // Why it ended is said once, on standard error, after the line's last record.
    const QStringList reasons =
        watcher.errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^vl-ipwatch: ")));
    ASSERT_EQ(reasons.size(), 1) << watcher.errors().toStdString();
    EXPECT_TRUE(reasons.front().startsWith(QStringLiteral("vl-ipwatch: The line was hung up: "))) << reasons.front().toStdString();
    if (afterLinkTest) {
      EXPECT_EQ(lines.filter(QStringLiteral("Error 0x80047601 (reading the line failed")).size(), 2)
          << "reported by the wrapper with its description and passed on by the proxy";
    }
  }
}

// A settings store named by VARENLUX1000_SETTINGS that is not there is a mistyped name: the program ends
// naming it, before it opens the line, and no store of that name is made.
TEST(IpwatchProgram, RefusesANamedSettingsStoreThatIsNotThere) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString typo = scratch.filePath(QStringLiteral("VARENLUX100.ini"));
  platform::serial::PseudoTerminal analyser;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), typo);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(VL_IPWATCH_PROGRAM), {analyser.slavePath(), QStringLiteral("--seconds"), QStringLiteral("1")});
  ASSERT_TRUE(process.waitForFinished(kPatienceMs * 3)) << "did not end";
  const QString output = QString::fromLocal8Bit(process.readAll());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 7) << output.toStdString();
  EXPECT_TRUE(output.contains(typo + QStringLiteral(" cannot be read: it is not there"))) << output.toStdString();
  EXPECT_FALSE(QFile::exists(typo));
}
