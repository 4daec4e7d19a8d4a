// bench/host-run.sh samples the run's own host: the main job also starts hosts of the same data folder
// that are not the run (the check of the options, the preparation of the worklist). Here a stand-in main
// job starts the run's host and, a clock tick later, a preparation that stays beside it, so that the
// preparation is the newest host of the folder while the run's host waits to be sampled.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The stand-in host: the run's (on a device line) waits until it was sampled, says its first cycle and
// ends; any other stays until the run's host has ended. Each waits at most a minute, so that a sampler
// that takes the wrong host fails the test instead of hanging it.
constexpr const char* kHost = R"SH(#!/usr/bin/env bash
set -u
data="$2"
flags="$data.flags"
within_a_minute() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
sampled() { grep -q "pid=$$ " "$data.measure" 2>/dev/null; }
run_ended() { [ -e "$flags/run-ended" ]; }
case " $* " in
  *" --device "*)
    echo "$$" >"$flags/run-pid"
    within_a_minute sampled || true
    echo "$(date '+%F %T.%3N') cycle 1 of 1"
    : >"$flags/run-ended" ;;
  *)
    echo "$$" >"$flags/preparation-pid"
    within_a_minute run_ended || true ;;
esac
)SH";

// The stand-in main job: the run's host (a child that becomes the host once the preparation runs) and,
// in a later clock tick, the preparation.
constexpr const char* kMainJob = R"SH(#!/usr/bin/env bash
set -u
data="$VL_DATA_DIR"
host="$(cd "$(dirname "$0")/.." && pwd)/host/varenlux-host"
mkdir -p "$data.flags"
(
  for _ in $(seq 600); do
    [ -e "$data.flags/preparation-pid" ] && break
    sleep 0.1
  done
  exec "$host" --data "$data" --device /dev/null --cycle-ms 200
) &
run=$!
start="$(awk '{print $22}' "/proc/$run/stat")"
hz="$(getconf CLK_TCK)"
while [ "$(awk -v hz="$hz" '{printf "%d", $1 * hz}' /proc/uptime)" -le "$start" ]; do :; done
"$host" --data "$data" --demo-run next &
preparation=$!
wait "$run"
wait "$preparation"
)SH";

bool writeProgram(const QString& path, const char* text) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.flush()) return false;
  return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

TEST(HostRun, SamplesTheRunsOwnHostNotAnotherHostOfTheSameFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString script = root.filePath(QStringLiteral("bench/host-run.sh"));
  ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("bench"))));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VL_HOST_RUN_SCRIPT), script));
  ASSERT_TRUE(writeProgram(root.filePath(QStringLiteral("scripts/run-main.sh")), kMainJob));
  ASSERT_TRUE(writeProgram(root.filePath(QStringLiteral("host/varenlux-host")), kHost));
  const QString data = root.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(data));

  QProcess run;
  run.start(QStringLiteral("bash"), {script, data});
  ASSERT_TRUE(run.waitForFinished(300000)) << "host-run.sh did not end";
  const QString said = QString::fromUtf8(run.readAllStandardOutput());
  const QString errors = QString::fromUtf8(run.readAllStandardError());
  ASSERT_EQ(run.exitCode(), 0) << said.toStdString() << errors.toStdString();

  const QString host = read(data + QStringLiteral(".flags/run-pid"));
  const QString preparation = read(data + QStringLiteral(".flags/preparation-pid"));
  ASSERT_FALSE(host.isEmpty());
  ASSERT_FALSE(preparation.isEmpty());
  const QStringList samples = read(data + QStringLiteral(".measure")).split(QLatin1Char('\n')).filter(QStringLiteral(" pid="));
  ASSERT_FALSE(samples.isEmpty());
  for (const QString& sample : samples)
    EXPECT_TRUE(sample.contains(QStringLiteral(" pid=%1 ").arg(host))) << sample.toStdString() << " (the run's host is " << host.toStdString()
                                                                       << ", the preparation " << preparation.toStdString() << ")";
  const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("^host peak resident ([0-9.]+) MB; start to first cycle ")).match(said);
  ASSERT_TRUE(peak.hasMatch()) << said.toStdString();
  EXPECT_GT(peak.captured(1).toDouble(), 0.0) << said.toStdString();
}

}  // namespace
