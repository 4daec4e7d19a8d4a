#include "programs/export/exportrowgatherer.h"

#include "collaborators/review/adjsamprrcollab.h"
#include "collaborators/review/ctlsamprrcollab.h"
#include "collaborators/review/patsamprrcollab.h"
#include "collaborators/review/samplereviewcollab.h"
#include "collaborators/review/verfsamprrcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "database/maindatabase.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/valueformatter.h"
#include "platform/db/connection.h"
#include "platform/db/rowfields.h"
#include "platform/db/sqltranslator.h"
#include "platform/db/statement.h"
#include "programs/export/exportglobals.h"
#include "programs/export/exportrowrules.h"

#include <QScopeGuard>
#include <algorithm>
#include <optional>

namespace outfeed {

namespace {

using platform::db::RowFields;

const platform::ErrorTrail kTrail(QStringLiteral("frmExport"));

// The text shown in place of a result that could not be read.
constexpr int32_t kTextResultNotRead = 1490;

// What a row takes from a result, then the formatter's own columns of the result (%1), so that it need
// not look each result up again; the queries below read them after their own columns.
const QString kResultColumnsOfRow =
    QStringLiteral("Res_ID, Tests_Name, Res_TotalDilution, Res_CorrectedCPS, Kits_LotNum, Res_TimeAnalyzed%1");
enum ResultColumnOfRow {
  ResultID, ResultTestCode, ResultDilution, ResultCPS, ResultKitLot, ResultAnalysed, ResultForFormatter
};
// The finished results of the range's samples (%1 the samples' condition, %2 the test filter, %3 the
// result columns), by sample, each sample's results earliest analysed first. The rows are those of the
// review's result query (the results of a sample analysed at the same moment by kit, then as stored; the
// same left join with the control-level results), but only the columns a row uses: that query copies
// about a hundred.
const QString kRangeResultsSql = QStringLiteral(
    "SELECT Res_SamplesID, %3 "
    "FROM ((Tests INNER JOIN Kits ON Tests.Tests_ID = Kits.Kits_TestsID) INNER JOIN Results ON "
    "Kits.Kits_ID = Results.Res_KitsID) LEFT JOIN ControlLevelResults ON Results.Res_ID = ControlLevelResults.CLR_ResultsID "
    "WHERE (Res_SamplesID IN (SELECT Sam_ID FROM Samples WHERE %1))%2 AND (Res_Status >= ?) "
    "ORDER BY Res_SamplesID ASC, Res_TimeAnalyzed ASC, Res_KitsID ASC, Res_ID ASC");
constexpr int kRangeResultColumns = 1;
// The patient samples of the range newest first (the patient review's order), each with the same
// results as above in the same order, in one query: the samples of the range are found once.
const QString kRangePatientResultsSql = QStringLiteral(
    "SELECT PS_ID, Sam_ID, Sam_CupNum, Sam_AccessionNum, PS_LName, PS_FName, %3 "
    "FROM ((((PatientSamples INNER JOIN Samples ON PatientSamples.PS_SamplesID = Samples.Sam_ID) "
    "INNER JOIN Results ON Results.Res_SamplesID = Samples.Sam_ID) "
    "INNER JOIN Kits ON Kits.Kits_ID = Results.Res_KitsID) "
    "INNER JOIN Tests ON Tests.Tests_ID = Kits.Kits_TestsID) "
    "LEFT JOIN ControlLevelResults ON Results.Res_ID = ControlLevelResults.CLR_ResultsID "
    "WHERE (%1)%2 AND (Res_Status >= ?) "
    "ORDER BY Sam_TimeCreated DESC, Sam_ID ASC, PS_ID ASC, Res_TimeAnalyzed ASC, Res_KitsID ASC, Res_ID ASC");
enum RangePatientColumn {
  PatientRowID, PatientSampleID, PatientCupNum, PatientAccNum, PatientLastName, PatientFirstName, PatientResultColumns
};

// The result of a row whose result columns start at `first`, read into `into` (its list of the
// formatter's columns kept, so that a result read over an earlier one takes no new list); false for a
// result never analysed, which gives no row.
bool readResultOfRow(const platform::db::Statement& row, int first, ExportRowGatherer::ResultFields& into) {
  const double analysed = RowFields::doubleOf(row, first + ResultAnalysed);
  if (analysed == 0) return false;
  into.lResultID = RowFields::longOf(row, first + ResultID);
  into.sTestCode = RowFields::textOf(row, first + ResultTestCode);
  into.nTotalDilFact = RowFields::integerOf(row, first + ResultDilution);
  into.lCorrectedCPS = RowFields::longOf(row, first + ResultCPS);
  into.nKitLotNum = RowFields::integerOf(row, first + ResultKitLot);
  into.dtAnalyzed = analysed;
  const int from = first + ResultForFormatter;
  const qsizetype columns = std::max(0, row.columnCount() - from);
  QVariantList& forFormatter = into.formatterColumns;
  forFormatter.resize(columns);
  for (qsizetype column = 0; column < columns; ++column) forFormatter[column] = row.value(from + static_cast<int>(column));
  return true;
}

std::optional<ExportRowGatherer::ResultFields> resultOfRow(const platform::db::Statement& row, int first) {
  ExportRowGatherer::ResultFields result;
  if (!readResultOfRow(row, first, result)) return std::nullopt;
  return result;
}

}  // namespace

ExportRowGatherer::ExportRowGatherer(std::unique_ptr<IResultFormatter> formatter) {
  m_objResultFormatter = formatter ? std::move(formatter) : MakeResultFormatter();
}

ExportRowGatherer::~ExportRowGatherer() = default;

template <typename Collab>
Collab& ExportRowGatherer::collab(std::shared_ptr<Collab>& kept,
                                 std::shared_ptr<Collab> (collaborators::CollaboratorFactory::*make)() const) {
  if (!kept) kept = (collaborators::CollaboratorFactory().*make)();
  return *kept;
}

std::vector<std::pair<int32_t, QString>> ExportRowGatherer::TestCodesResulted() {
  std::vector<std::pair<int32_t, QString>> tests;
  const auto codes = collab(m_objPatSampRR, &collaborators::CollaboratorFactory::PatSampRRCollab).TestCodesResulted();
  for (const auto& [key, name] : codes) tests.emplace_back(key.toInt(), name.toString());
  return tests;
}

bool ExportRowGatherer::GetSampleRecords(const ExportSelection& selection, ExportList& list) {
  return kTrail.plain("GetSampleRecords", [&] {
    // The results are formatted from one snapshot of the database, with one read lock for all.
    const auto snapshot = m_objResultFormatter->HoldSnapshot();
    m_snapshotConnection = snapshot ? snapshot->connection() : nullptr;
    const auto done = qScopeGuard([this] {
      m_resultsBySample.clear();
      m_snapshotConnection.reset();
    });
    const auto takes = [&](int32_t kind) { return selection.nDataType == 0 || selection.nDataType == kind; };
    // The patients' results come with their samples; the other kinds' are read beforehand.
    if (takes(2) || takes(3) || takes(4)) list.Reserve(list.Count() + FetchResultsOfRange(selection));
    using Factory = collaborators::CollaboratorFactory;
    bool any = false;
    if (takes(1)) any |= visitPatients(selection, list);
    if (takes(2))
      any |= visitSamples(collab(m_objAdjSampRR, &Factory::AdjSampRRCollab), globals::SAMPLE_ADJUSTOR, selection, list,
                          [](collaborators::AdjSampRRCollab& c) {
                            return SampleFields{c.SampleID(), c.SampleCupNum(), QString(),
                                                QStringLiteral("ZZCALIBRATOR")};
                          });
    if (takes(3))
      any |= visitSamples(collab(m_objCtlSampRR, &Factory::CtlSampRRCollab), globals::SAMPLE_CONTROL, selection, list,
                          [](collaborators::CtlSampRRCollab& c) {
                            return SampleFields{c.SampleID(), c.SampleCupNum(), QString(), c.ControlName()};
                          });
    if (takes(4))
      any |= visitSamples(collab(m_objVerfSampRR, &Factory::VerfSampRRCollab), globals::SAMPLE_VERIFIER, selection,
                          list, [](collaborators::VerfSampRRCollab& c) {
                            return SampleFields{c.SampleID(), c.SampleCupNum(), c.AccNum(),
                                                QStringLiteral("ZZVERIFIER")};
                          });
    return any;
  });
}

template <typename Collab, typename Fields>
bool ExportRowGatherer::visitSamples(Collab& collab, globals::enumSampleType type, const ExportSelection& selection,
                                     ExportList& list, Fields fields) {
  collab.FetchBySampleBarcodeReadDateTime(selection.dtStartDate, selection.dtEndDate, QVariant(true));
  bool any = false;
  if (collab.IsEOF() && collab.IsBOF()) return false;
  collab.MoveFirst();
  while (!collab.IsEOF()) {
    const SampleFields sample = fields(collab);
    const auto found = m_resultsBySample.constFind(sample.lSampleID);
    if (found != m_resultsBySample.constEnd()) any |= GetResultRecords(sample, *found, type, list);
    collab.MoveNext();
  }
  return any;
}

bool ExportRowGatherer::visitPatients(const ExportSelection& selection, ExportList& list) {
  QVariantList values;
  platform::db::Statement rows(connection().handle(), rangeQuery(kRangePatientResultsSql, selection, values));
  rows.bindAll(values);
  bool any = false;
  // The rows of one patient sample follow each other (its PS_ID, a key from 1 on).
  int32_t patientRow = 0;
  SampleFields sample;
  // A sample's results are read over the ones of the sample before: the first `count` are its own.
  std::vector<ResultFields> results;
  size_t count = 0;
  const auto addSample = [&] {
    if (count > 0)
      any |= GetResultRecords(sample, std::span<const ResultFields>(results.data(), count), globals::SAMPLE_PATIENT, list);
    count = 0;
  };
  while (rows.step()) {
    if (const int32_t row = RowFields::longOf(rows, PatientRowID); row != patientRow) {
      addSample();
      patientRow = row;
      sample = {RowFields::longOf(rows, PatientSampleID), RowFields::integerOf(rows, PatientCupNum),
                RowFields::textOf(rows, PatientAccNum),
                PatientName(RowFields::textOf(rows, PatientLastName), RowFields::textOf(rows, PatientFirstName))};
    }
    if (count == results.size()) results.emplace_back();
    if (readResultOfRow(rows, PatientResultColumns, results[count])) ++count;
  }
  addSample();
  return any;
}

QString ExportRowGatherer::rangeQuery(const QString& sql, const ExportSelection& selection,
                                      QVariantList& values) const {
  // The same samples as each kind's walk selects (finished, created in the range).
  const QString samples =
      collaborators::SampleReviewCollab::sampleCondition(selection.dtStartDate, selection.dtEndDate, QVariant(true));
  QString testFilter;
  if (selection.lTestTag != 0 && !selection.sTestName.isEmpty()) {
    testFilter = QStringLiteral(" AND (Tests_Name = ?)");
    values << selection.sTestName;
  }
  values << static_cast<int32_t>(globals::STATUS_FINISHED);
  const QString formatterColumns = m_objResultFormatter->ResultColumns();
  const QString resultColumns =
      kResultColumnsOfRow.arg(formatterColumns.isEmpty() ? QString() : QStringLiteral(", ") + formatterColumns);
  return platform::db::SqlTranslator::translate(sql.arg(samples, testFilter, resultColumns));
}

QStringList ExportRowGatherer::RangeQueries(const ExportSelection& selection) const {
  QVariantList values;
  return {rangeQuery(kRangeResultsSql, selection, values), rangeQuery(kRangePatientResultsSql, selection, values)};
}

platform::db::Connection& ExportRowGatherer::connection() {
  if (m_snapshotConnection) return *m_snapshotConnection;
  if (!m_connection) m_connection = strongbox::MainDatabase::connect();
  return *m_connection;
}

int ExportRowGatherer::FetchResultsOfRange(const ExportSelection& selection) {
  m_resultsBySample.clear();
  int count = 0;
  QVariantList values;
  platform::db::Statement results(connection().handle(), rangeQuery(kRangeResultsSql, selection, values));
  results.bindAll(values);
  while (results.step()) {
    if (auto result = resultOfRow(results, kRangeResultColumns)) {
      m_resultsBySample[RowFields::longOf(results, 0)].push_back(std::move(*result));
      ++count;
    }
  }
  return count;
}

const ExportRowGatherer::DayTexts& ExportRowGatherer::dayTexts(const QDate& day, int32_t enDateFormat) {
  if (m_lastDay.day != day || m_lastDay.enDateFormat != enDateFormat)
    m_lastDay = {day, enDateFormat, platform::ValueFormatter::DateText(day, enDateFormat),
                 platform::ValueFormatter::DateText(day, globals::ISO_DATE)};
  return m_lastDay;
}

bool ExportRowGatherer::GetResultRecords(const SampleFields& sample, std::span<const ResultFields> results,
                                         globals::enumSampleType type, ExportList& list) {
  return kTrail.plain("GetResultRecords", [&] {
    for (const ResultFields& result : results) AddItemToList(sample, result, type, list);
    return !results.empty();
  });
}

void ExportRowGatherer::AddItemToList(const SampleFields& sample, const ResultFields& res, globals::enumSampleType type,
                                      ExportList& list) {
  kTrail.plain("AddItemToList", [&] {
    const ExportGlobals& g = Globals();
    ExportRow& row = list.Add();
    if (m_rowsGathered && list.Count() % kRowsPerNotice == 0) m_rowsGathered(list.Count());
    const bool adjustor = type == globals::SAMPLE_ADJUSTOR;
    // One step of the row: a value that cannot be read leaves the step undone and marks the row.
    bool resultRead = false;
    const auto step = [&](auto&& body) {
      try {
        body();
      } catch (const platform::Error& error) {
        if (error.number() != kValueNotRead) throw;
        row.bIncomplete = true;
      }
    };
    step([&] { row[COL_CUP] = CupText(sample.nSampleCupNum); });
    step([&] { row[COL_TEST] = res.sTestCode; });
    step([&] { row[COL_ACC] = sample.sAccNum; });
    step([&] { row[COL_NAME] = sample.sName; });
    QString result;
    step([&] {
      result =
          m_objResultFormatter->FormatResultOfRow(res.lResultID, res.formatterColumns, g.g_bReportQualOnly).trimmed();
      resultRead = true;
    });
    step([&] { result = RemoveGroupingSeparators(result, g.g_enNumberFormat); });
    QString flags;
    step([&] { flags = m_objResultFormatter->ConcatenateFlags().trimmed(); });
    QString unformatted = result;
    QString displayed = result;
    step([&] { displayed = FitFlags(result, flags); });
    step([&] { row.bResultRed = !m_objResultFormatter->InReviewRange(); });
    if (!resultRead) {
      displayed = g.text(kTextResultNotRead);
      row.bResultRed = true;
    }
    row[COL_RESULT] = displayed;
    step([&] { row[COL_UNIT] = adjustor ? QString() : m_objResultFormatter->Units().trimmed(); });
    step([&] { row[COL_DIL] = adjustor ? QStringLiteral("1") : QString::number(res.nTotalDilFact); });
    step([&] { row[COL_CPS] = QString::number(res.lCorrectedCPS); });
    step([&] { row[COL_KITLOT] = QString::number(res.nKitLotNum); });
    // One conversion of the analysis moment serves the date, the time and the sortable date and time.
    QDateTime moment;
    step([&] {
      moment = platform::OleDate::toDateTime(res.dtAnalyzed);
      row[COL_DATE] = dayTexts(moment.date(), g.g_enDateFormat).sDate;
    });
    step([&] { row[COL_TIME] = platform::ValueFormatter::TimeText(moment.time(), g.g_enTimeFormat); });
    step([&] {
      // "yyyy/MM/dd hh:mm:ss": the ISO date and the 24-hour time, as Qt would write them for years 1 to 9999.
      const int year = moment.date().year();
      if (year < 1 || year > 9999) {
        row[COL_DATETIME] = moment.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        return;
      }
      const QString time = g.g_enTimeFormat == globals::MILITARY_TIME
                               ? row[COL_TIME]
                               : platform::ValueFormatter::TimeText(moment.time(), globals::MILITARY_TIME);
      row[COL_DATETIME] = dayTexts(moment.date(), g.g_enDateFormat).sIsoDate + QLatin1Char(' ') + time;
    });
    QString prefix;
    step([&] {
      const SplitResult split = SplitPrefix(unformatted);
      prefix = split.sPrefix;
      unformatted = split.sValue;
    });
    step([&] { flags.replace(QLatin1Char(','), QLatin1Char(';')); });
    step([&] { unformatted = UnformattedResult(unformatted, g.g_enNumberFormat); });
    row[COL_UNFORMATTED_RESULTS] = unformatted;
    row[COL_UNFORMATTED_CPS] = row[COL_CPS];
    row[COL_PREFIX] = prefix;
    row[COL_FLAGS] = flags;
  });
}

}  // namespace outfeed
