#pragma once
// A build folder for the main job's script whose host only says what a test gives it to say, and whose
// simulators only name a line and wait for "quit"; the settings store's places and the main database are
// read through this build's real vl-paths and vl-maindb (VL_PATHS_PROGRAM, VL_MAINDB_PROGRAM), as the
// scripts read them. The host, asked to prepare the data folder, gives the main database the few tables
// and columns the summary counts and checks the doses by (where the folder has none yet), runs `prepareStep` (bash, none unless given) and
// names run 1; at the run it runs `runStep` (bash, the data folder in $data) and ends 0.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <utility>

namespace roadtest {

// Bash text that writes each of `lines` on a line of its own (no line may hold a single quote).
inline QString sayLines(const QStringList& lines) {
  QString text = QStringLiteral("printf '%s\\n'");
  for (const QString& line : lines) text += QStringLiteral(" '%1'").arg(line);
  return text + QLatin1Char('\n');
}

inline void makeSayingBuild(const QString& build, const QString& runStep, const QString& prepareStep = QString()) {
  const QString host = QStringLiteral(R"(#!/usr/bin/env bash
data=""; device=""; check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --data) data="$2"; shift ;;
    --device) device="$2"; shift ;;
    --check-only) check=1 ;;
  esac
  shift
done
[ "$check" = 0 ] || exit 0
if [ -z "$device" ]; then
  sqlite3 "$data/VARENLUX1000.db" "CREATE TABLE IF NOT EXISTS Results (Res_ID INTEGER PRIMARY KEY, Res_Status INTEGER,
    Res_LISSendCount INTEGER, Res_LISSendTag INTEGER, Res_SamplesID INTEGER DEFAULT 0, Res_KitsID INTEGER DEFAULT 0,
    Res_CalcAnswer DOUBLE DEFAULT -999, Res_CorrectedCPS INTEGER DEFAULT 0, Res_TotalDilution DOUBLE DEFAULT 1,
    Res_AdjustmentHistoriesID INTEGER DEFAULT 0);
    CREATE TABLE IF NOT EXISTS Samples (Sam_AccessionNum TEXT, Sam_Status INTEGER DEFAULT 0, Sam_ID INTEGER PRIMARY KEY);
    CREATE TABLE IF NOT EXISTS Tests (Tests_ID INTEGER PRIMARY KEY, Tests_Name TEXT, Tests_Formula INTEGER);
    CREATE TABLE IF NOT EXISTS Kits (Kits_ID INTEGER PRIMARY KEY, Kits_TestsID INTEGER, Kits_P1 DOUBLE, Kits_P2 DOUBLE,
    Kits_P3 DOUBLE, Kits_P4 DOUBLE);
    CREATE TABLE IF NOT EXISTS AdjustmentHistories (AdjHist_ID INTEGER PRIMARY KEY, AdjHist_Slope DOUBLE,
    AdjHist_Intercept DOUBLE, AdjHist_AdjustorCPS DOUBLE);
    CREATE TABLE IF NOT EXISTS SampleAutoPrintsDue (x); CREATE TABLE IF NOT EXISTS AdjustmentAutoPrintsDue (x);
    CREATE TABLE IF NOT EXISTS ResultAutoSendsDue (x);" || exit 1
)") + prepareStep + QStringLiteral(R"(
  echo "demo run 1 worklist: 8 samples"
  exit 0
fi
)") + runStep;
  const QString simulator = QStringLiteral("#!/usr/bin/env bash\necho /dev/pts/none\nwhile read -r line; do [ \"$line\" != quit ] || exit 0; done\n");
  for (const auto& [path, text] : {std::pair{QStringLiteral("host/varenlux-host"), host},
                                   std::pair{QStringLiteral("tools/simulator/vl-analyser-sim"), simulator},
                                   std::pair{QStringLiteral("tools/lissim/vl-lis-sim"), simulator}}) {
    const QString file = QDir(build).filePath(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile script(file);
    const QByteArray bytes = text.toUtf8();
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate) && script.write(bytes) == bytes.size() && script.flush());
    script.close();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  for (const auto& [path, program] : {std::pair{QStringLiteral("tools/paths/vl-paths"), QStringLiteral(VL_PATHS_PROGRAM)},
                                      std::pair{QStringLiteral("tools/maindb/vl-maindb"), QStringLiteral(VL_MAINDB_PROGRAM)}}) {
    const QString link = QDir(build).filePath(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(program, link));
  }
}

}  // namespace roadtest
