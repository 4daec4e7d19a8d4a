// Printing one batch: the report and the page-buffer flushes of each kind and configuration, and a
// batch that fails part-way: stopped at that id, its trace in the event log, the begun page flushed,
// and the error raised with what was printed.
#include "programs/reportbatch/batchprinter.h"

#include "configuration/mainconfig.h"
#include "platform/core/error.h"
#include "reports/ireportmanager.h"

#include <gtest/gtest.h>

using bulkpress::BatchPrinter;

namespace {

struct RecordingManager : docuforge::IReportManager {
  void PrintReport(globals::enumReportName report, int32_t id, const QVariantList*, double, double) override {
    if (failAt == static_cast<int>(calls.size()) - flushes)  // calls: "begin", the flushes and the prints
      throw platform::Error(static_cast<int32_t>(0x80047A45u), QStringLiteral("ReportManager::PrintReport"), QStringLiteral("PRINTING ERROR"));
    calls << QStringLiteral("%1:%2").arg(report).arg(id);
  }
  void FlushPatientBuffer() override {
    ++flushes;
    calls << QStringLiteral("flush");
  }
  void BeginBatch() override { calls << QStringLiteral("begin"); }
  void EndBatch() override { calls << QStringLiteral("end"); }
  QString LastFailure() const override { return lastFailure; }
  QStringList calls;
  QString lastFailure;
  int flushes = 0;
  int failAt = 0;  // the n-th id fails
};

TEST(BatchPrinter, PrintsTheReportOfEachKindAndConfiguration) {
  struct Case {
    int32_t kind, format;
    bool zep;
    int32_t report;
    bool before, after;
  };
  const Case cases[] = {
      {1, setupdesk::LONG_FORMAT, false, globals::PatientLong, false, false},
      {1, setupdesk::SHORT_FORMAT, true, globals::PatientZEP, true, true},
      {1, setupdesk::SHORT_FORMAT, false, globals::PatientShort, true, true},
      {1, 7, false, 0, false, true},
      {2, setupdesk::SHORT_FORMAT, true, globals::ControlZEP, false, false},
      {2, setupdesk::LONG_FORMAT, false, globals::Control, false, false},
      {3, setupdesk::SHORT_FORMAT, true, globals::AdjustorReport, false, false},
      {4, setupdesk::LONG_FORMAT, true, globals::VerifierZEP, false, false},
      {4, setupdesk::LONG_FORMAT, false, globals::Verifier, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("kind %1 format %2 zep %3").arg(c.kind).arg(c.format).arg(c.zep).toStdString());
    const BatchPrinter::Plan plan = BatchPrinter::planFor(c.kind, c.format, c.zep);
    EXPECT_EQ(plan.report, c.report);
    RecordingManager manager;
    BatchPrinter::print(manager, plan, {11, 12}, {});
    // The whole batch, flushes included, is one batch of the writer's.
    QStringList expected{QStringLiteral("begin")};
    if (c.before) expected << QStringLiteral("flush");
    expected << QStringLiteral("%1:11").arg(c.report) << QStringLiteral("%1:12").arg(c.report);
    if (c.after) expected << QStringLiteral("flush");
    expected << QStringLiteral("end");
    EXPECT_EQ(manager.calls, expected);
  }
}

TEST(BatchPrinter, AFailurePartWayLeavesItsTraceAndFlushesTheBegunPage) {
  RecordingManager manager;
  manager.failAt = 3;
  QStringList logged;
  const BatchPrinter::Plan plan = BatchPrinter::planFor(1, setupdesk::SHORT_FORMAT, false);
  try {
    BatchPrinter::print(manager, plan, {1, 2, 3, 4, 5}, [&](const QString& text) { logged << text; });
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), static_cast<int32_t>(0x80047A45u));
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("PRINTING ERROR (2 of 5 reports were printed; the page")))
        << error.description().toStdString();
  }
  // The writer's batch ends after the begun page was flushed, also when the batch failed.
  EXPECT_EQ(manager.calls, (QStringList{"begin", "flush", "3:1", "3:2", "flush", "end"}));
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].startsWith(QStringLiteral("2 of 5 reports were printed")));
  EXPECT_TRUE(logged[0].endsWith(QStringLiteral(": PRINTING ERROR")));

  RecordingManager longFormat;
  longFormat.failAt = 1;
  logged.clear();
  EXPECT_THROW(BatchPrinter::print(longFormat, BatchPrinter::planFor(1, setupdesk::LONG_FORMAT, false), {1, 2},
                                   [&](const QString& text) { logged << text; }),
               platform::Error);
  EXPECT_EQ(longFormat.calls, (QStringList{"begin", "end"}));
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].startsWith(QStringLiteral("0 of 2 reports were printed: ")));
}

// What the writer knows of the failure (the file and why) follows its "PRINTING ERROR", in the error
// the person sees and in the event log row.
TEST(BatchPrinter, TheFileAndTheReasonOfTheFailureReachTheErrorAndTheLog) {
  RecordingManager manager;
  manager.failAt = 1;
  manager.lastFailure = QStringLiteral("/lab/prints/Control-QC1.pdf cannot be written: the disk is full");
  QStringList logged;
  try {
    BatchPrinter::print(manager, BatchPrinter::planFor(2, setupdesk::LONG_FORMAT, false), {7, 8, 9},
                        [&](const QString& text) { logged << text; });
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.description(), QStringLiteral("PRINTING ERROR: /lab/prints/Control-QC1.pdf cannot be written: the disk is "
                                                  "full (0 of 3 reports were printed)"));
  }
  EXPECT_EQ(logged, QStringList{QStringLiteral("0 of 3 reports were printed: PRINTING ERROR: /lab/prints/Control-QC1.pdf "
                                               "cannot be written: the disk is full")});
}

}  // namespace
