// The start-time measuring aid of the window programs: with VL_FIRST_WINDOW_PROBE set, vl-export,
// vl-batchprint and vl-qcgraph each show their first window with the data it loads at start, say so in
// the line bench/first-window.sh reads, say what the window shows, and end by themselves with exit code 0. The probe's own rules
// (which values ask for it, the line it says) are checked in the same program.
#include "programs/common/firstwindowprobe.h"
#include "platform/db/connection.h"
#include "schema/databasecreator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Program {
  const char* binary;
  const char* window;  // the object name of its first window
  const char* data;    // what the window shows of the data folder (a pattern of its "shows" line)
};

// The export lists the tests with results (the one added below), the batch print its range from today
// in the configured date format, the graph the tests of the catalogue.
const Program kPrograms[] = {
    {VL_EXPORT_PROGRAM, "frmExport", "mlstTests 2 rows: All Tests \\| TSH(;|\\n)"},
    {VL_BATCHPRINT_PROGRAM, "frmBulkpress", "lblDateTimeRangeSelected \"(\\d{4}/\\d\\d/\\d\\d) 00:00:00 To \\1 23:59:59\""},
    {VL_QCGRAPH_PROGRAM, "frmLJGraph", "cboTestNames 5 rows: CORT \\| FPSA \\| FT4 \\| TPSA \\| TSH;"},
};

TEST(FirstWindowProbe, EachWindowProgramSaysWhenItsFirstWindowStandsWithItsDataAndEnds) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const schema::DatabasePaths paths{scratch.filePath(QStringLiteral("main.db")), scratch.filePath(QStringLiteral("errors.db")),
                                    scratch.filePath(QStringLiteral("languages.db"))};
  schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).createMissing(paths);
  {
    // One finished patient result on the TSH kit: the export's test list takes its test.
    const auto main = platform::db::Connection::open(paths.main);
    main->Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum, Sam_TimeCreated) "
                                 "VALUES (1, 20, 1, 'P-1', 46000.3)"));
    main->Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_Type, Res_KitsID, Res_Status, Res_CalcAnswer, "
                                 "Res_CorrectedCPS, Res_TimeAnalyzed, Res_ReplicateNum, Res_TotalDilution) "
                                 "VALUES (last_insert_rowid(), 1, 1, 20, 1.5, 1000, 46000.4, 1, 1)"));
  }
  const QString settings = scratch.filePath(QStringLiteral("VARENLUX1000.ini"));
  {
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[PATHS]\nPATH_TO_MAINDB=%1\nPATH_TO_ERRORSDB=%2\nPATH_TO_LANGDB=%3\n")
                   .arg(paths.main, paths.errors, paths.languages)
                   .toUtf8());
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), settings);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("HOME"), scratch.path());
  environment.insert(QStringLiteral("TMPDIR"), scratch.path());
  environment.insert(QString::fromLatin1(common::FirstWindowProbe::kVariable), QStringLiteral("1"));
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.binary);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(program.binary), {});
    // Generous: it ends by itself once the window stands; never a timing check.
    ASSERT_TRUE(process.waitForFinished(120000)) << "still running: the probe did not end it";
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    const QRegularExpression line(QStringLiteral("first window %1 shown with its data at \\d+\\.\\d{6}, \\d+ ms after the "
                                                 "process started, \\d+ ms CPU\\n")
                                      .arg(QString::fromLatin1(program.window)));
    EXPECT_TRUE(line.match(errors).hasMatch()) << errors.toStdString();
    // The window stood with what it loaded from the data folder, not empty.
    const QRegularExpression shows(QStringLiteral("first window %1 shows [^\\n]*%2")
                                       .arg(QString::fromLatin1(program.window), QString::fromLatin1(program.data)));
    EXPECT_TRUE(shows.match(errors).hasMatch()) << program.data << "\n" << errors.toStdString();
  }
}

TEST(FirstWindowProbe, OnlyAValueOtherThanEmptyOrZeroAsksForIt) {
  const QByteArray saved = qgetenv(common::FirstWindowProbe::kVariable);
  const struct {
    const char* value;  // null: not set
    bool asked;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(not set)");
    if (c.value) qputenv(common::FirstWindowProbe::kVariable, c.value);
    else qunsetenv(common::FirstWindowProbe::kVariable);
    EXPECT_EQ(common::FirstWindowProbe::asked(), c.asked);
  }
  if (saved.isNull()) qunsetenv(common::FirstWindowProbe::kVariable);
  else qputenv(common::FirstWindowProbe::kVariable, saved);
}

TEST(FirstWindowProbe, TheLineGivesTheMomentTheTimeSinceTheStartAndTheCpuTime) {
  EXPECT_EQ(common::FirstWindowProbe::line(QStringLiteral("frmExport"), 1797198671.8673274, 261.4, 230.6),
            QStringLiteral("first window frmExport shown with its data at 1797198671.867327, 261 ms after the process "
                           "started, 231 ms CPU"));
  // This process has been running and working: both of its own figures are known and above 0.
  EXPECT_GT(common::FirstWindowProbe::msSinceProcessStart(), 0.0);
  EXPECT_GT(common::FirstWindowProbe::processCpuMs(), 0.0);
}

}  // namespace
