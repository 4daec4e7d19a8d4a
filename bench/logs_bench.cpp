// The event log viewer's read and the batch print program's print, each beside the same work done
// plainly, side by side in one run:
// - 100,000 logged events read into display rows by the event log reader (GetData: its stored query,
//   number, date, time, severity and message conversions) against the same query through the sqlite3
//   C API with the same conversions; counter `reader_over_plain` (CPU time ratio, goal <= 2).
// - 300 short patient reports printed to PDF through the batch printer and the report writer against
//   QPdfWriter drawing the same texts, lines and boxes at the same places (the kit's own pages, taken
//   once beforehand; four patients a page, a file a page, each file written whole on both sides: side
//   file, sync, rename); counter
//   `kit_share_of_direct` (reports per second of the kit as a share of the direct drawing, by wall time;
//   goal >= 0.5) and `kit_share_of_direct_cpu` (the same by CPU time).
#include <benchmark/benchmark.h>

#include "logs/events.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/wholefile.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/db/connection.h"
#include "platform/reporting/pagemodel.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/textmeasure.h"
#include "programs/reportbatch/batchprinter.h"
#include "reports/reportmanager.h"
#include "reports/reportrecords.h"
#include "schema/testing/testdatafolder.h"

#include <QDir>
#include "bench/benchfolder.h"
#include "bench/guiapplication.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QBuffer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kEvents = 100000;
constexpr int32_t kBase = static_cast<int32_t>(0x80040200u);
const double kDay = platform::OleDate::fromParts(2026, 6, 1);

double cpuSeconds() {
  timespec now {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

void setPath(const char* key, const QString& value) {
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QString::fromLatin1(key), value);
}

struct EventLogData {
  schema::testing::TestDataFolder folder{schema::DatabaseCreator::Catalogue::Demo, kDay + 0.5,
                                         schema::testing::TestDataFolder::Settings::InFolder};
  EventLogData() {
    setPath("PATH_TO_MAINDB", folder.path(schema::DatabaseKind::Main));
    setPath("PATH_TO_ERRORSDB", folder.path(schema::DatabaseKind::Errors));
    setPath("PATH_TO_LANGDB", folder.path(schema::DatabaseKind::Languages));
    const QList<QVariantList> ids = schema::testing::TestDataFolder::rows(folder.open(schema::DatabaseKind::Languages),
                                                                           QStringLiteral("SELECT ID FROM Errors"));
    platform::db::Connection& errors = folder.open(schema::DatabaseKind::Errors);
    errors.BeginTrans();
    for (int i = 0; i < kEvents; ++i) {
      const int32_t number = i % 10 == 9 ? 6 : kBase + ids[i % ids.size()][0].toInt();
      errors.Execute(QStringLiteral("INSERT INTO ZEPErrors (UserID, Source, Number, AdditionalString, SeverityLevel, DateAndTime) "
                                    "VALUES ('lab', 'bench', ?, ?, ?, ?)"),
                     {number, i % 3 ? QStringLiteral("cup %1").arg(i % 99) : QString(), 1 + i % 3, kDay + i * (0.8 / kEvents)});
    }
    errors.CommitTrans();
  }
};

// The same rows and conversions without the reader: the query through the C API, the message texts
// kept in a hash read once, the same formatter and text server calls, the same records.
class PlainReader {
 public:
  PlainReader(const QString& errorsPath, const QString& languagesPath, int32_t dateFormat, int32_t timeFormat)
      : m_errorsPath(errorsPath.toUtf8()), m_dateFormat(dateFormat), m_timeFormat(timeFormat) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(languagesPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, English FROM Errors", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
      m_texts.insert(sqlite3_column_int(statement, 0),
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  QVariantList read(double start, double end) {
    QVariantList collection;
    sqlite3* db = nullptr;
    sqlite3_open_v2(m_errorsPath.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Number, DateAndTime, SeverityLevel, AdditionalString FROM ZEPErrors "
                       "WHERE Number BETWEEN ? AND ? AND DateAndTime BETWEEN ? AND ? ORDER BY DateAndTime, rowid",
                       -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, INT32_MIN);
    sqlite3_bind_int(statement, 2, INT32_MAX);
    sqlite3_bind_double(statement, 3, start);
    sqlite3_bind_double(statement, 4, platform::OleDate::endOfSecond(end));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const int32_t logged = sqlite3_column_int(statement, 0);
      const double when = sqlite3_column_double(statement, 1);
      const int severity = sqlite3_column_int(statement, 2);
      const QString additional = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
      docuforge::udtEventLog record;
      record.lEventNumber = logged < 0 ? logged - kBase : logged;
      const QString message = logged < 0 ? m_texts.value(record.lEventNumber, m_server.GetText(1253)) : m_server.GetText(1254);
      record.sDate = platform::ValueFormatter::FormatDate(when, 1, m_dateFormat);
      record.sTime = platform::ValueFormatter::FormatTime(when, m_timeFormat);
      record.sSeverityLevel = m_server.GetText(severity == 1 ? 1251 : severity == 2 ? 216 : 1250);
      record.sEventMessage = additional.isEmpty() ? message : message + QStringLiteral(": ") + additional;
      collection.push_back(QVariant::fromValue(record));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return collection;
  }

 private:
  QByteArray m_errorsPath;
  int32_t m_dateFormat, m_timeFormat;
  QHash<int32_t, QString> m_texts;
  platform::TextServer m_server{0};
};

void BM_EventReaderAgainstPlain(benchmark::State& state) {
  static EventLogData data;
  vlbench::useFolder(data.folder, kDay + 0.5);
  chronicler::Events events;
  events.Init(std::make_shared<platform::TextServer>(0));
  PlainReader plain(data.folder.path(schema::DatabaseKind::Errors), data.folder.path(schema::DatabaseKind::Languages),
                    events.DateFormat(), events.TimeFormat());
  double readerCpu = 0, plainCpu = 0;
  qsizetype rows = 0;
  for (auto _ : state) {
    double before = cpuSeconds();
    const QVariantList read = events.GetData(kDay, kDay + 1, 0, 0, chronicler::ALL_EVENTS, true);
    readerCpu += cpuSeconds() - before;
    before = cpuSeconds();
    const QVariantList same = plain.read(kDay, kDay + 1);
    plainCpu += cpuSeconds() - before;
    rows = read.size();
    if (read.size() != same.size()) state.SkipWithError("the two reads differ");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["reader_cpu_ms"] = 1000 * readerCpu / n;
  state.counters["plain_cpu_ms"] = 1000 * plainCpu / n;
  state.counters["reader_over_plain"] = readerCpu / plainCpu;
}
BENCHMARK(BM_EventReaderAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

using vlbench::ensureGuiApplication;

constexpr int kReports = 300;

struct BatchData {
  schema::testing::TestDataFolder folder{schema::DatabaseCreator::Catalogue::Demo, kDay + 0.5,
                                         schema::testing::TestDataFolder::Settings::InFolder};
  std::vector<int32_t> ids;
  QStringList names;
  BatchData() {
    setPath("PATH_TO_MAINDB", folder.path(schema::DatabaseKind::Main));
    setPath("PATH_TO_ERRORSDB", folder.path(schema::DatabaseKind::Errors));
    setPath("PATH_TO_REPORTS", QStringLiteral(VL_REPORT_LAYOUTS "/"));
    platform::db::Connection& main = folder.open(schema::DatabaseKind::Main);
    main.Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 0"));
    main.BeginTrans();
    for (int i = 0; i < kReports; ++i) {
      main.Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (1, 20, ?, ?)"),
                   {i % 99 + 1, QStringLiteral("P-%1").arg(i)});
      const int id = main.scalar(QStringLiteral("SELECT last_insert_rowid()")).toInt();
      names << QStringLiteral("Patient%1").arg(i);
      main.Execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName, PS_Identifier, PS_Sex) VALUES (?, ?, 'Pat', ?, 1)"),
                   {id, names.last(), QStringLiteral("ID%1").arg(i)});
      main.Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_Type, Res_KitsID, Res_Status, Res_CalcAnswer, "
                                  "Res_CorrectedCPS, Res_TimeAnalyzed, Res_ReplicateNum, Res_TotalDilution) VALUES (?, 1, 1, 20, 1.25, 1000, ?, 1, 1)"),
                   {id, kDay + 0.4});
      ids.push_back(id);
    }
    main.CommitTrans();
  }
};

// Forwards to the report writer and keeps a copy of every page model it prints, so that the direct
// side can draw exactly the same texts, lines and boxes.
struct CollectingManager : docuforge::IReportManager {
  CollectingManager(docuforge::ReportManager& manager, QString folder) : manager(manager), folder(std::move(folder)) {}
  void PrintReport(globals::enumReportName report, int32_t id, const QVariantList* rows, double start, double end) override {
    manager.PrintReport(report, id, rows, start, end);
    collect();
  }
  void FlushPatientBuffer() override {
    manager.FlushPatientBuffer();
    collect();
  }
  void collect() {
    const int files = static_cast<int>(QDir(folder).entryList({QStringLiteral("*.pdf")}).size());
    if (files > printed) pages.push_back(manager.lastPrintedPages());
    printed = files;
  }
  docuforge::ReportManager& manager;
  QString folder;
  int printed = 0;
  std::vector<reporting::PageModel> pages;
};

// The pages of one print drawn onto `writer`; the painter has ended when it returns.
void drawPages(QPdfWriter& writer, const reporting::PageModel& model, double dots) {
  writer.setResolution(1200);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter(&writer);
  bool first = true;
  for (const reporting::Page& page : model.pages) {
    if (!first) writer.newPage();
    first = false;
    for (const reporting::PageItem& item : page.items) {
      const QRectF rect(item.rect.x() * dots, item.rect.y() * dots, item.rect.width() * dots, item.rect.height() * dots);
      switch (item.kind) {
        case reporting::PageItem::Kind::Text: {
          painter.setFont(reporting::TextMeasure::font(item.font));
          const Qt::Alignment align = item.align == reporting::TextAlign::Right    ? Qt::AlignRight
                                      : item.align == reporting::TextAlign::Center ? Qt::AlignHCenter
                                                                                    : Qt::AlignLeft;
          painter.drawText(rect, align | Qt::AlignVCenter, item.text);
          if (item.border) painter.drawRect(rect);
          break;
        }
        case reporting::PageItem::Kind::Line:
          painter.drawLine(QLineF(item.line.p1() * dots, item.line.p2() * dots));
          break;
        case reporting::PageItem::Kind::Box: painter.drawRect(rect); break;
      }
    }
  }
}

// The kit's pages drawn straight onto QPdfWriter, a file a print as the kit writes them: no layout,
// no queries, no formatting, no page model. Each file is written whole as the kit writes its files
// (side file, every write and the sync checked, renamed into place), so that both sides do the same
// work on the disk.
void directPages(const QString& folder, const std::vector<reporting::PageModel>& models) {
  const double dots = 1200 / 25.4;
  int file = 0;
  for (const reporting::PageModel& model : models) {
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    auto writer = std::make_unique<QPdfWriter>(&document);
    drawPages(*writer, model, dots);
    writer.reset();
    if (platform::WholeFile::write(QDir(folder).filePath(QStringLiteral("direct-%1.pdf").arg(file++)), document.data()))
      throw std::runtime_error("a direct PDF could not be written");
  }
}

void BM_BatchPrintAgainstDirectPdf(benchmark::State& state) {
  ensureGuiApplication();
  static BatchData data;
  vlbench::useFolder(data.folder, kDay + 0.5);
  // The kit's pages, once, outside the timing.
  static const std::vector<reporting::PageModel> models = [] {
    QTemporaryDir folder;
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(reporting::PrinterChoice::kFolderKey), folder.path());
    docuforge::ReportManager manager;
    CollectingManager collecting(manager, folder.path());
    bulkpress::BatchPrinter::print(collecting, bulkpress::BatchPrinter::planFor(1, 0, false), data.ids, {});
    return collecting.pages;
  }();
  double kitSeconds = 0, directSeconds = 0, kitCpu = 0, directCpu = 0;
  int kitFiles = 0;
  for (auto _ : state) {
    QTemporaryDir kitFolder, directFolder;
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(reporting::PrinterChoice::kFolderKey), kitFolder.path());
    auto start = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    {
      docuforge::ReportManager manager;
      bulkpress::BatchPrinter::print(manager, bulkpress::BatchPrinter::planFor(1, 0, false), data.ids, {});
    }
    kitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kitCpu += cpuSeconds() - cpu;
    kitFiles = QDir(kitFolder.path()).entryList({QStringLiteral("*.pdf")}).size();
    start = std::chrono::steady_clock::now();
    cpu = cpuSeconds();
    directPages(directFolder.path(), models);
    directSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    directCpu += cpuSeconds() - cpu;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["kit_pdf_files"] = kitFiles;
  state.counters["direct_pdf_files"] = static_cast<double>(models.size());
  state.counters["kit_reports_per_s"] = kReports * n / kitSeconds;
  state.counters["direct_reports_per_s"] = kReports * n / directSeconds;
  state.counters["kit_share_of_direct"] = directSeconds / kitSeconds;
  state.counters["kit_share_of_direct_cpu"] = directCpu / kitCpu;
}
BENCHMARK(BM_BatchPrintAgainstDirectPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
