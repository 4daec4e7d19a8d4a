/*
 * Runs one print. It reads the configuration row, finds the rows of the named report, loads its
 * layout and attaches the function objects its scripts call. It then runs the report and sends the
 * spooled pages to the printer that CheckPrinter found. While it runs, the report engine calls
 * back into ReportStart, DataInitialize, FetchData, ReportEnd and Error. Errors from those
 * callbacks are stored in m_sReportError and raised only after Run returns. Short patient reports
 * collect sample ids in m_patientBuffer and print a page when it fills or when the cycle count
 * reaches its limit. Between BeginBatch and EndBatch the connection, layout cache, printer and
 * status stamp carry over from one print to the next; outside a batch each print releases them.
 */
#include "reports/reportmanager.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QStringList>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/memoryrelease.h"
#include "platform/core/settingsstore.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/reportoutput.h"
#include "formatting/resultformatwrapper.h"
#include "reports/docuforgeerrors.h"
#include "reports/errortrail.h"
#include "reports/formatpattern.h"
#include "reports/patientlongrows.h"
#include "reports/previousadjustment.h"
#include "reports/ratiorows.h"
#include "reports/reportquery.h"
#include "reports/statuswords.h"

namespace docuforge {


using platform::VariantConvert;

namespace {

const QString& kClass = trail::className();
using trail::AddAdoErrorTag;
using trail::fail;
using trail::procedure;
using trail::Raise;

// These list reports take their rows from a list the caller supplies, not from a stored query.
bool isList(int32_t report) {
  return report == globals::adjustorlog || report == globals::EventLog || report == globals::ExportReport ||
         report == globals::LIS || report == globals::Worklist;
}

}  // namespace

ReportManager::ReportManager() { Class_Initialize(); }

ReportManager::~ReportManager() { Class_Terminate(); }

// Every member is given its default before the try block. If reading the status fails, the failure
// is logged and not raised, and m_nCycleLimit stays 0 because it is set to 5 only after the read.
void ReportManager::Class_Initialize() {
  m_cnMainDB.reset();
  m_rsReport = std::make_shared<reporting::DataTable>();
  m_rsStatus = std::make_shared<reporting::DataTable>();
  m_colReport.clear();
  m_patientBuffer.clear();
  m_nCycleCount = 0;
  m_nCycleLimit = 0;
  m_nReportFormat = 0;
  m_nDecimalFormat = 0;
  try {
    m_objZEPUtility = std::make_shared<platform::ValueFormatter>();
    m_objStringFormatter = std::make_shared<platform::TextServer>();
    m_objResultFormatter = std::make_shared<typesetter::ResultFormatWrapper>();
    // Only this formatter is given the text server. The one created below for layouts is not.
    m_objResultFormatter->Init(m_objStringFormatter);
    m_rsStatus = GetStatusData();
    m_nCycleLimit = 5;
    // The report format and decimal format are read only here. Later prints keep these values even
    // when readStatus loads a newer status row.
    m_nReportFormat = VariantConvert::toInteger(statusValue(QStringLiteral("IC_ReportFormat")));
    m_nDecimalFormat = VariantConvert::toInteger(statusValue(QStringLiteral("IC_DecimalFormat")));
    m_objReportResultFormatter = std::make_shared<typesetter::ResultFormatWrapper>();
  } catch (const platform::Error& error) {
    LogError(kClass + QStringLiteral("::Class Initialize"), error.number(), error.description());
  }
}

void ReportManager::Class_Terminate() {
  // Ids still in the short patient buffer go with the object unless its owner flushed them.
  m_cnMainDB.reset();
  m_batchLayouts.reset();
  m_rsReport.reset();
  m_rsStatus.reset();
  m_colReport.clear();
  m_objReport.reset();
  m_objStringFormatter.reset();
  m_objZEPUtility.reset();
  m_objResultFormatter.reset();
  m_objReportResultFormatter.reset();
}

// Report numbers not listed here give an empty name.
QString ReportManager::ConvertReportName(int32_t enReportName) {
  switch (enReportName) {
    case globals::AdjustorReport: return QStringLiteral("Adjustor");
    case globals::adjustorlog: return QStringLiteral("AdjustorLog");
    case globals::PatientShort: return QStringLiteral("PatientShort");
    case globals::PatientLong: return QStringLiteral("PatientLong");
    case globals::PatientZEP: return QStringLiteral("PatientZEP");
    case globals::Control: return QStringLiteral("Control");
    case globals::ControlZEP: return QStringLiteral("ControlZEP");
    case globals::Verifier: return QStringLiteral("Verifier");
    case globals::VerifierZEP: return QStringLiteral("VerifierZEP");
    case globals::EventLog: return QStringLiteral("EventLog");
    case globals::ExportReport: return QStringLiteral("ExportReport");
    case globals::LIS: return QStringLiteral("LIS");
    case globals::Worklist: return QStringLiteral("Worklist");
    case globals::Verdictors: return QStringLiteral("Verdictors");
    default: return {};
  }
}

// ---- settings, printer, connection

QString ReportManager::GetPath(const QString& sRegistryKey) {
  return procedure("Get Path", Raise::PrintingError, [&] {
    // A missing or empty setting fails the step, named "Get Path".
    const QString value = platform::SettingsStore::value(QStringLiteral("Paths"), sRegistryKey).value_or(QString());
    if (value.isEmpty()) fail("Get Path");
    return value;
  });
}

bool ReportManager::CheckPrinter() {
  return procedure("CheckPrinter", Raise::PrintingError, [&] {
    // Printer queues and fonts are reached through the GUI application of the process.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) fail("CheckPrinter");
    // Asked once a print, and once a batch: the print service may take its whole wait to answer.
    if (!inBatch() || !m_destination) {
      QString whyNone;
      m_destination = reporting::PrinterChoice::current(whyNone);
      if (!m_destination) {
        // The reason is kept, so a failed print can report why no printer was found.
        m_lastFailure = whyNone;
        fail("CheckPrinter");
      }
    }
    return true;
  });
}

void ReportManager::OpenConnection() {
  procedure("Open Connection", Raise::Inner, [&] {
    // An open connection is reused, so calling this many times within a print is cheap.
    if (m_cnMainDB) return;
    m_cnMainDB = platform::db::Connection::open(GetPath(QStringLiteral("PATH_TO_MAINDB")));
    m_statusStamp.reset();  // a stamp tells the history of the connection it was taken on
  });
}

void ReportManager::CloseConnection() {
  procedure("Close Connection", Raise::InnerNumberPrintingError, [&] { m_cnMainDB.reset(); });
}

QVariant ReportManager::statusValue(const QString& column) const {
  // Returns a Null variant when there is no status row, no current row, or no such column.
  if (!m_rsStatus || !m_rsStatus->hasCurrentRow() || m_rsStatus->columnIndex(column) < 0) return {};
  return m_rsStatus->value(column);
}

// ---- queries

std::shared_ptr<reporting::DataTable> ReportManager::GetRecordset(globals::enumReportName enReportName, int32_t lResultID,
                                                                  double, double) {
  return procedure("Get Recordset", Raise::PrintingError, [&] {
    procedure("Get Data", Raise::InnerNumberPrintingError, [&] { OpenConnection(); });
    QString query;
    switch (enReportName) {
      case globals::AdjustorReport: query = QStringLiteral("qryAdjRepRpt"); break;
      case globals::PatientLong: query = QStringLiteral("qryPatLongRpt"); break;
      case globals::Control:
      case globals::ControlZEP: query = QStringLiteral("qryControlRpt"); break;
      case globals::Verifier:
      case globals::VerifierZEP: query = QStringLiteral("qryVerifRpt"); break;
      case globals::Verdictors: query = QStringLiteral("qryVerdictors"); break;
      default: break;
    }
    // Record 0 is accepted only for the long patient report. It stands for the lowest patient
    // sample id, or Null when there is none.
    QVariant recordID = lResultID;
    if (lResultID == 0) {
      if (enReportName != globals::PatientLong) fail("Get Recordset");
      const auto first = ReportQuery::run(m_cnMainDB, QStringLiteral("qryPatientId"));
      recordID = first->hasCurrentRow() ? first->value(QStringLiteral("MinOfPS_SamplesID")) : QVariant();
    }
    // A report with no query fails only after that lookup, with InvalidProcedureCall.
    if (query.isEmpty())
      throw platform::Error(platform::RuntimeError::InvalidProcedureCall, QStringLiteral("ReportQuery"),
                  QStringLiteral("Report %1 has no stored query").arg(static_cast<int>(enReportName)));
    return ReportQuery::run(m_cnMainDB, query, {{QStringLiteral("RecordID"), recordID}});
  });
}

std::shared_ptr<reporting::DataTable> ReportManager::GetStatusData() {
  return procedure("Get Status", Raise::InnerDescriptionPrintingError, [&] {
    OpenConnection();
    return ReportQuery::run(m_cnMainDB, QStringLiteral("qryconfigdata"));
  });
}

void ReportManager::readStatus() {
  // Outside a batch the status row is read again for every print.
  if (!inBatch()) {
    m_rsStatus = GetStatusData();
    return;
  }
  // The stamp is taken before the read: a commit after it shows at the next print's stamp.
  const platform::db::ChangeStamp stamp = procedure("Get Status", Raise::InnerDescriptionPrintingError, [&] {
    OpenConnection();
    return m_cnMainDB->freshChangeStamp();
  });
  // The same stamp with a row already loaded means nothing was committed since the last read, so
  // no query is run.
  if (m_statusStamp == stamp && m_rsStatus) return;
  // The stamp is cleared before the read. If the read fails, no stamp remains and the next print
  // reads again.
  m_statusStamp.reset();
  m_rsStatus = GetStatusData();
  m_statusStamp = stamp;
}

QString ReportManager::SetDateRange() {
  return procedure("SetDateRange", Raise::InnerDescriptionPrintingError, [&] {
    // With neither date set, the range is a single fixed text. Otherwise it is four parts joined
    // by spaces: a text, the start, a text and the end, formatted with the configured date and
    // time formats.
    if (m_dtStart == 0 && m_dtEnd == 0) return m_objStringFormatter->GetText(1256);
    const int32_t timeFormat = VariantConvert::toLong(statusValue(QStringLiteral("IC_TimeFormat")));
    const int32_t dateFormat = VariantConvert::toLong(statusValue(QStringLiteral("IC_DateFormat")));
    return QStringList{m_objStringFormatter->GetText(240),
                       m_objZEPUtility->FormatDateTime(m_dtStart, timeFormat, 1, dateFormat),
                       m_objStringFormatter->GetText(573),
                       m_objZEPUtility->FormatDateTime(m_dtEnd, timeFormat, 1, dateFormat)}
        .join(QLatin1Char(' '));
  });
}

QString ReportManager::Format(const QVariant& vExpression, const QString& sFormat) const {
  return FormatPattern::apply(vExpression, sFormat);
}

bool ReportManager::IsNull(const QVariant& vExpression) const { return VariantConvert::isNull(vExpression); }

// ---- short patient pages

bool ReportManager::MultiplePatients(int32_t lSampleID) {
  return procedure("Multiple Patients", Raise::InnerNumberPrintingError, [&] {
    // add returns whether the buffered page should print now. The callback counts the rows of the
    // buffered ids, and a count of 0 keeps them waiting.
    return m_patientBuffer.add(lSampleID, [this](const std::vector<int32_t>& ids) {
      procedure("Get Data", Raise::InnerNumberPrintingError, [&] { OpenConnection(); });
      QVariantHash parameters;
      // Four parameters are always sent and unused places get 0. For example, ids {12, 15} give
      // RecordID1=12, RecordID2=15, RecordID3=0 and RecordID4=0.
      for (size_t i = 0; i < 4; ++i) parameters.insert(QStringLiteral("RecordID%1").arg(i + 1), i < ids.size() ? ids[i] : 0);
      const auto count = ReportQuery::run(m_cnMainDB, QStringLiteral("qrytestcount"), parameters);
      // A count that comes back empty counts nothing: the ids wait for the next one.
      return count->hasCurrentRow() ? VariantConvert::toLong(count->value(QStringLiteral("CountOfPS_SamplesID"))) : 0;
    });
  });
}

std::shared_ptr<reporting::DataTable> ReportManager::PatientRPT() {
  return procedure("PatientRPT", Raise::InnerNumberPrintingError, [&] {
    procedure("Get Data", Raise::InnerNumberPrintingError, [&] { OpenConnection(); });
    // The ids of the page about to print, which printReport stored first in m_pageSamples.
    const std::vector<int32_t> ids = m_patientBuffer.page();
    QVariantHash parameters;
    for (size_t i = 0; i < 4; ++i) parameters.insert(QStringLiteral("RecordID%1").arg(i + 1), i < ids.size() ? ids[i] : 0);
    return ReportQuery::run(m_cnMainDB, QStringLiteral("qryPatShortRpt"), parameters);
  });
}

void ReportManager::TimerUpdate() {
  procedure("Timer Update", Raise::PrintingError, [&] {
    // When the count reaches the limit, the page prints while the count still equals the limit,
    // because printReport checks that equality for record 0. The count is reset only afterwards.
    if (m_nCycleCount == m_nCycleLimit) {
      if (VariantConvert::toLong(statusValue(QStringLiteral("IC_ZEPModeOn"))) == -1)
        PrintReport(globals::PatientZEP, 0, nullptr, 0, 0);
      else if (VariantConvert::toLong(statusValue(QStringLiteral("IC_ReportFormat"))) == 0)
        PrintReport(globals::PatientShort, 0, nullptr, 0, 0);
      m_nCycleCount = 0;
      return;
    }
    // Stops the 16-bit counter before it would wrap.
    if (m_nCycleCount == std::numeric_limits<int16_t>::max()) throw platform::Error::runtime(platform::RuntimeError::Overflow);
    ++m_nCycleCount;
  });
}

void ReportManager::FlushPatientBuffer() {
  procedure("FlushPatientBuffer", Raise::PrintingError, [&] {
    // Setting the count to the limit makes the record-0 print below output whatever is buffered.
    m_nCycleCount = m_nCycleLimit;
    if (VariantConvert::toLong(statusValue(QStringLiteral("IC_ZEPModeOn"))) == -1)
      PrintReport(globals::PatientZEP, 0, nullptr, 0, 0);
    else if (m_nReportFormat == 0)
      PrintReport(globals::PatientShort, 0, nullptr, 0, 0);
    m_nCycleCount = 0;
  });
}

void ReportManager::BeginBatch() {
  // A second call keeps the cache that already exists.
  if (!m_batchLayouts) m_batchLayouts = std::make_unique<reporting::LayoutCache>();
}

void ReportManager::EndBatch() {
  // Drops everything the batch kept and gives the freed heap back once, for the whole batch.
  m_batchLayouts.reset();
  m_statusStamp.reset();
  m_destination.reset();
  m_cnMainDB.reset();
  platform::MemoryRelease::giveBack();
}

void ReportManager::NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) {
  procedure("NumberOfCycles", Raise::PrintingError, [&] {
    // A wait over 545 minutes fails. For example, a cycle of 90 and a wait of 15 minutes give 15 *
    // 60 / 90 = 10 cycles. A cycle below 1, or a wait of 0, gives 5.
    if (nWaitMinutes > 545) fail("NumberOfCycles");
    if (nInstrumentCycle < 1) {
      m_nCycleLimit = 5;
    } else {
      m_nCycleLimit = VariantConvert::roundToInteger(static_cast<double>(nWaitMinutes) * 60.0 / nInstrumentCycle);
    }
    if (nWaitMinutes == 0) m_nCycleLimit = 5;
  });
}

// ---- printing

void ReportManager::PrintList(globals::enumReportName enReportName, const RowParts& nextPart) {
  const QVariantList none;
  // The list starts empty, so the first FetchData already asks nextPart for rows. The guard clears
  // the pointer even when PrintReport raises.
  m_rowParts = &nextPart;
  const auto done = qScopeGuard([this] { m_rowParts = nullptr; });
  PrintReport(enReportName, 0, &none, 0, 0);
}

void ReportManager::PrintReport(globals::enumReportName enReportName, int32_t lRecordID, const QVariantList* colReport,
                                double dtStart, double dtend) {
  // Both are cleared at the start of each print, so a failure reports only this print's reason and
  // samples.
  m_lastFailure.clear();
  m_pageSamples.clear();
  try {
    printReport(enReportName, lRecordID, colReport, dtStart, dtend);
  } catch (const platform::Error& error) {
    // The description that reaches here unchanged is the one that says what failed (the output's or
    // the layout's); a step's own "PRINTING ERROR" says nothing more.
    if (error.description() != printingErrorText()) m_lastFailure = error.description();
    const platform::Error raised = [&] {
      // An empty m_sReportError means the failure came from a step and is raised as
      // kPrintingError. Otherwise it came from a report event and is raised as kReportError with
      // the stored text, which the exchange clears.
      if (m_sReportError.isEmpty())
        return platform::Error(kPrintingError,
                               AddAdoErrorTag(error.source() + platform::trailEntry(kClass, QStringLiteral("PrintReport")),
                                              error.description()),
                               printingErrorText());
      const QString text = std::exchange(m_sReportError, QString());
      return platform::Error(kReportError,
                             AddAdoErrorTag(error.source() + platform::trailEntry(kClass, QStringLiteral("Report")), error.description()),
                             text);
    }();
    // The samples of a page that failed are told why, so that their owner can keep it with them.
    const std::vector<int32_t> unwritten = std::exchange(m_pageSamples, {});
    if (!unwritten.empty() && m_samplesNotWritten)
      m_samplesNotWritten(enReportName, unwritten, describeFailure(raised.description(), m_lastFailure));
    throw raised;
  }
}

void ReportManager::printReport(int32_t reportName, int32_t recordID, const QVariantList* rows, double start, double end) {
  // The printer is checked before anything is read or loaded, so a print with no printer touches
  // no data.
  CheckPrinter();
  m_sReportError.clear();
  m_pagePending = false;
  readStatus();
  if (reportName == globals::PatientShort || reportName == globals::PatientLong)
    reportName = m_nReportFormat != 0 ? globals::PatientLong : globals::PatientShort;
  m_sReportName = procedure("Convert Report Name", Raise::Inner, [&] { return ConvertReportName(reportName); });
  m_subject = subjectOf(reportName, recordID);
  m_objReport = std::make_shared<reporting::ReportDocument>();
  m_objReport->setEvents(this);
  // The batch's cache is passed in. Outside a batch it is null.
  m_objReport->LoadLayout(GetPath(QStringLiteral("PATH_TO_REPORTS")) + m_sReportName + QStringLiteral(".rpx"), m_batchLayouts.get());

  auto bind = [this](std::shared_ptr<reporting::DataTable> table) {
    m_objReport->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport")).setRecordset(std::move(table));
  };
  if (isList(reportName)) {
    m_hasRows = rows != nullptr;
    m_colReport = rows ? *rows : QVariantList();
    m_nRowIndex = 1;
  } else if (reportName == globals::PatientShort || reportName == globals::PatientZEP) {
    // A positive id is added to the buffer and prints only when the page is due. Id 0 prints only
    // when the cycle count is at its limit and ids are waiting.
    const bool printNow = recordID > 0 ? MultiplePatients(recordID) : m_nCycleCount == m_nCycleLimit && !m_patientBuffer.empty();
    if (!printNow) {
      // Buffered, or nothing waiting: nothing prints and nothing is wrong.
      releasePrint();
      return;
    }
    m_pageSamples = m_patientBuffer.page();
    std::shared_ptr<reporting::DataTable> page = PatientRPT();
    // The ratio rebuild needs at least one row, so an empty page is bound as it is.
    if (page->hasCurrentRow()) page = CheckForRatioResults(page);
    bind(page);
    // Tells printCurrent to take its keys and its job name from the buffered page.
    m_pagePending = true;
    m_nCycleCount = 0;
  } else if (reportName == globals::PatientLong) {
    // The long report's rows are not bound to the layout. FetchData hands them over row by row
    // through PatientLongRows.
    m_rsReport = GetRecordset(globals::PatientLong, recordID, 0, 0);
    TestRanges(recordID);
    if (m_rsReport->hasCurrentRow()) m_rsReport = CheckForRatioResults(m_rsReport);
  } else if (reportName == globals::Verdictors) {
    bind(GetRecordset(globals::Verdictors, recordID, 0, 0));
    // The QC message lists are built before Run, because the start step reads them through
    // print.messages.
    QCMessages(recordID);
  } else {
    bind(GetRecordset(static_cast<globals::enumReportName>(reportName), recordID, 0, 0));
  }

  addNamedObjects(*m_objReport);
  m_objReport->setUserValue(QVariant::fromValue<int16_t>(m_nDecimalFormat));
  m_dtStart = start;
  m_dtEnd = end;
  // Only a failed nextRowPart during Run sets this.
  m_partFailure.reset();
  m_objReport->Run();
  // Rows that could not be read make no printout of the rest.
  if (m_partFailure) throw *std::exchange(m_partFailure, std::nullopt);
  const std::vector<int32_t> carried = printCurrent(reportName, recordID);

  // The error is copied before releasePrint and raised after it, so a failed report still frees
  // its resources.
  const QString reportError = m_sReportError;
  releasePrint();
  if (!reportError.isEmpty()) throw platform::Error(kReportError, platform::trailEntry(kClass, QStringLiteral("Report")), reportError);
  // Only now is the report known to be whole: its owner may note its samples as printed.
  m_pageSamples.clear();
  if (!carried.empty() && m_samplesWritten) m_samplesWritten(static_cast<globals::enumReportName>(reportName), carried);
}

std::vector<int32_t> ReportManager::printCurrent(int32_t reportName, int32_t recordID) {
  // Where CheckPrinter found, at the start of this print (or of the batch).
  if (!m_destination) fail("CheckPrinter");
  // The spooled pages are taken over from the report. Afterwards they are kept as the last
  // printout.
  std::unique_ptr<reporting::PageSpool> pages = m_objReport->takeSpool();
  // The records this print carries, told to the listener under the name the print goes out as.
  std::vector<int32_t> keys;
  // Keys are the page's ids for a short page, the record for a keyed print that is not a list, and
  // otherwise none.
  if (m_pagePending)
    keys = m_patientBuffer.page();
  else if (recordID > 0 && !isList(reportName))
    keys = {recordID};
  reporting::ReportOutput::Beginning beginning;
  // The beginning callback is passed only when there is a listener and keys to report.
  if (m_printBeginning && !keys.empty())
    beginning = [&](const QString& name, std::optional<int> queueJob) {
      m_printBeginning(static_cast<globals::enumReportName>(reportName), keys, *m_destination, name, queueJob);
    };
  // A page of several samples is named after them, so that a lab reading the queue sees which.
  const QString subject = m_pagePending ? pageSubject(keys) : m_subject;
  m_lastPrintout = reporting::ReportOutput::send(*pages, *m_destination, subject, beginning);
  m_lastDestination = m_destination;
  m_lastPrinted = std::move(pages);
  // The page model is cleared here and rebuilt from the new pages only when asked for.
  m_lastPrintedModel.reset();
  std::vector<int32_t> carried;
  // The buffered samples leave the buffer once their page is out, not before.
  if (m_pagePending) {
    // The ids are read before pagePrinted removes them from the buffer.
    carried = m_patientBuffer.page();
    m_patientBuffer.pagePrinted();
  } else if (reportName == globals::PatientLong && recordID > 0) {
    carried = {recordID};
  }
  m_pagePending = false;
  return carried;
}

QString ReportManager::subjectOf(int32_t reportName, int32_t recordID) {
  // Prints without a positive record id get no subject.
  if (recordID <= 0) return {};
  switch (reportName) {
    case globals::AdjustorReport: return QStringLiteral("adjustment-%1").arg(recordID);
    case globals::PatientLong:
    case globals::Control:
    case globals::ControlZEP:
    case globals::Verifier:
    case globals::VerifierZEP: return accessionOf(recordID);
    default: return {};
  }
}

QString ReportManager::accessionOf(int32_t sampleId) {
  OpenConnection();
  const QString accession =
      m_cnMainDB->scalar(QStringLiteral("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = ?"), {sampleId}).toString().trimmed();
  // A blank accession number falls back to the id, for example "sample-42".
  return accession.isEmpty() ? QStringLiteral("sample-%1").arg(sampleId) : accession;
}

QString ReportManager::pageSubject(const std::vector<int32_t>& sampleIds) {
  // The first few in page order, and how many more: a job name stays short.
  constexpr size_t kNamed = 3;
  QStringList named;
  for (size_t i = 0; i < sampleIds.size() && i < kNamed; ++i) named << accessionOf(sampleIds[i]);
  // For example, five samples give "A_B_C_and-2-more".
  if (sampleIds.size() > kNamed) named << QStringLiteral("and-%1-more").arg(sampleIds.size() - kNamed);
  return named.join(QLatin1Char('_'));
}

const reporting::PageModel& ReportManager::lastPrintedPages() const {
  // Built once from the last pages and kept until the next printout clears it.
  if (!m_lastPrintedModel) m_lastPrintedModel = m_lastPrinted ? m_lastPrinted->toModel() : reporting::PageModel();
  return *m_lastPrintedModel;
}

void ReportManager::releasePrint() {
  // Holds a fresh empty table, so the old rows are not kept between prints.
  m_rsReport = std::make_shared<reporting::DataTable>();
  // A batch keeps the connection, and with it the prepared statements, for its next print.
  if (!inBatch()) CloseConnection();
  m_objReport.reset();
  m_colReport.clear();
  // The print's rows and pages were taken from the heap of the thread that ran it; the allocator keeps
  // what they freed for that thread unless it is told to give it back. A batch gives it back once, at
  // its end: handing the heap back after each of its short prints only makes the next one take it
  // again (it halved the batch's speed).
  if (!inBatch()) platform::MemoryRelease::giveBack();
}

std::shared_ptr<reporting::ReportFunctions> ReportManager::codeFunctions() {
  auto code = std::make_shared<reporting::ReportFunctions>(QStringLiteral("vbCode"));
  // One StatusWords is shared by the three word functions of this function object.
  const auto words = std::make_shared<StatusWords>();
  // The two numbers after each name match the number of arguments that function reads from its
  // list.
  code->add(QStringLiteral("SetDateRange"), 0, 0, [this](const QVariantList&) { return SetDateRange(); })
      .add(QStringLiteral("Format"), 2, 2, [this](const QVariantList& a) { return Format(a[0], a[1].toString()); })
      .add(QStringLiteral("IsNull"), 1, 1, [this](const QVariantList& a) { return IsNull(a[0]); })
      // What a layout reads of the configuration row (laboratory name, formats).
      .add(QStringLiteral("ConfigurationValue"), 1, 1, [this](const QVariantList& a) { return statusValue(a[0].toString()); })
      // Stored status numbers and adjustor levels as words.
      .add(QStringLiteral("AdjustmentStatusText"), 1, 1, [words](const QVariantList& a) { return words->adjustment(a[0]); })
      .add(QStringLiteral("ResultStatusText"), 1, 1, [words](const QVariantList& a) { return words->result(a[0]); })
      .add(QStringLiteral("AdjustorLevelText"), 1, 1, [words](const QVariantList& a) { return words->adjustorLevel(a[0]); })
      .add(QStringLiteral("GetPreviousAdjustment"), 4, 4,
           [this](const QVariantList& a) {
             // The script's values are converted to the types that GetPreviousAdjustment takes.
             return GetPreviousAdjustment(VariantConvert::toText(a[0]), VariantConvert::toInteger(a[1]),
                                          VariantConvert::toInteger(a[2]), VariantConvert::toLong(a[3]));
           })
      .add(QStringLiteral("DoRatioCalculation"), 4, 4, [](const QVariantList& a) {
        return DoRatioCalculation(VariantConvert::toText(a[0]), VariantConvert::toText(a[1]), VariantConvert::toInteger(a[2]),
                                  VariantConvert::toInteger(a[3]));
      });
  return code;
}

std::shared_ptr<reporting::ReportFunctions> ReportManager::formatterFunctions() {
  auto formatter = std::make_shared<reporting::ReportFunctions>(QStringLiteral("vbFormatter"));
  formatter->add(QStringLiteral("FormatDate"), 3, 3, [](const QVariantList& a) {
                 return platform::ValueFormatter::FormatDate(a[0], a[1].toInt(), a[2].toInt());
               })
      .add(QStringLiteral("FormatTime"), 2, 2, [](const QVariantList& a) { return platform::ValueFormatter::FormatTime(a[0], a[1].toInt()); })
      .add(QStringLiteral("FormatDateTime"), 4, 4, [](const QVariantList& a) {
        return platform::ValueFormatter::FormatDateTime(a[0], a[1].toInt(), a[2].toInt(), a[3].toInt());
      })
      .add(QStringLiteral("FormatSignificant"), 3, 3, [](const QVariantList& a) {
        return platform::ValueFormatter::FormatSignificant(VariantConvert::toDouble(a[0]), a[1].toInt(), a[2].toInt());
      })
      .add(QStringLiteral("ConvertNumberText"), 5, 5, [](const QVariantList& a) {
        return platform::ValueFormatter::ConvertNumberText(VariantConvert::toText(a[0]), a[1].toInt(), a[2].toInt(), a[3].toInt(),
                                                            a[4].toInt());
      });
  return formatter;
}

void ReportManager::addNamedObjects(reporting::ReportDocument& report) {
  report.AddNamedObject(QStringLiteral("vbCode"), codeFunctions());
  report.AddNamedObject(QStringLiteral("vbFormatter"), formatterFunctions());

  auto language = std::make_shared<reporting::ReportFunctions>(QStringLiteral("vbLanguageString"));
  // Each print gets its own text server, separate from m_objStringFormatter.
  const auto texts = std::make_shared<platform::TextServer>();
  language->add(QStringLiteral("GetText"), 1, 1, [texts](const QVariantList& a) { return texts->GetText(VariantConvert::toLong(a[0])); });
  report.AddNamedObject(QStringLiteral("vbLanguageString"), language);

  // The layouts' own formatter, never given a text server: it speaks the process language.
  if (const std::shared_ptr<typesetter::ResultFormatWrapper> results = m_objReportResultFormatter) {
    auto formatter = std::make_shared<reporting::ReportFunctions>(QStringLiteral("vbResultFormatter"));
    formatter->add(QStringLiteral("FormatResult"), 2, 2, [results](const QVariantList& a) {
                     return results->FormatResult(VariantConvert::toLong(a[0]), VariantConvert::toBoolean(a[1]));
                   })
        .add(QStringLiteral("Units"), 0, 0, [results](const QVariantList&) { return results->Units(); })
        .add(QStringLiteral("ConcatenateFlags"), 0, 0, [results](const QVariantList&) { return results->ConcatenateFlags(); })
        .add(QStringLiteral("InReviewRange"), 0, 0, [results](const QVariantList&) { return results->InReviewRange(); });
    report.AddNamedObject(QStringLiteral("vbResultFormatter"), formatter);
  }
}

// ---- report events

ReportStartStep::Print ReportManager::startStepPrint() {
  ReportStartStep::Print print;
  print.report = m_objReport.get();
  print.reportName = m_sReportName;
  // The callbacks capture this, so the Print struct is valid only while this manager and
  // m_objReport exist.
  print.status = [this](const QString& column) { return statusValue(column); };
  print.texts = m_objStringFormatter.get();
  // Each position's subreport is loaded through GetSubreport, with this manager's folder, decimal
  // format and function objects.
  print.placeRanges = [this] { m_ranges.place(*m_objReport, [this](int16_t n) { return GetSubreport(n); }); };
  print.qcSubreport = [this](const QString& name) { return GetQCSubreport(name); };
  print.messages = m_qcMessages.get();
  print.rowIndex = &m_nRowIndex;
  return print;
}

void ReportManager::ReportStart() {
  try {
    ReportStartStep::start(startStepPrint());
  } catch (const platform::Error& error) {
    // Errors from report events are stored, not thrown, and printReport raises them after Run.
    SetReportError(error.number(), error.description());
  }
}

void ReportManager::DataInitialize() {
  try {
    // Only the long patient layout needs its fields declared before its rows are fetched.
    if (m_sReportName == u"PatientLong") PatientLongRows::declareFields(*m_objReport);
  } catch (const platform::Error& error) {
    SetReportError(error.number(), error.description());
  }
}

void ReportManager::FetchData(bool& eof) {
  try {
    if (ListReportRows::serves(m_sReportName)) {
      // When a list fed in parts runs out, the next part is loaded. If loading fails, the report
      // ends at this row.
      if (m_rowParts && m_nRowIndex > m_colReport.size() && !nextRowPart()) {
        eof = true;
        return;
      }
      // When no rows were given, the list fetch gets null and not an empty list.
      m_listRows.fetch(*m_objReport, m_sReportName, m_hasRows ? &m_colReport : nullptr, m_nRowIndex, eof);
    } else if (m_sReportName == u"PatientLong") {
      PatientLongRows::Settings settings;
      settings.dateFormat = VariantConvert::toLong(statusValue(QStringLiteral("IC_DateFormat")));
      settings.timeFormat = VariantConvert::toLong(statusValue(QStringLiteral("IC_TimeFormat")));
      settings.printQualOnly = VariantConvert::toBoolean(statusValue(QStringLiteral("IC_PrintQualOnly")));
      settings.decimalFormat = m_nDecimalFormat;
      // The long rows need the result formatter. Without it this fetch fails and is recorded as a
      // report error.
      if (!m_objResultFormatter) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
      PatientLongRows::fetch(*m_objReport, *m_rsReport, *m_objResultFormatter, settings, eof);
    }
  } catch (const platform::Error& error) {
    SetReportError(error.number(), error.description());
  }
}

bool ReportManager::nextRowPart() {
  m_colReport.clear();
  m_nRowIndex = 1;
  try {
    m_colReport = (*m_rowParts)();
    return true;
  } catch (const platform::Error& error) {
    // The failure is kept and the run is cancelled. printReport raises it after Run, before
    // anything is sent to the printer.
    m_partFailure = error;
    m_objReport->Cancel();
    return false;
  }
}

void ReportManager::ReportEnd() {
  ReportStartStep::end(startStepPrint());
  // The message lists belong to a single print and are dropped when it ends.
  m_qcMessages.reset();
}

// ---- QC rules report, range subreports, ratio rows, previous adjustment

void ReportManager::QCMessages(int32_t lRunID) {
  procedure("QCMessages", Raise::PrintingError, [&] {
    procedure("Get Data", Raise::InnerNumberPrintingError, [&] { OpenConnection(); });
    if (!m_objStringFormatter) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    const auto rows = ReportQuery::run(m_cnMainDB, QStringLiteral("qryQCRunMessages"), {{QStringLiteral("RunID"), lRunID}});
    // The lists are built again for each QC print from that run's messages.
    m_qcMessages = std::make_unique<QCMessageLists>(*m_objStringFormatter);
    m_qcMessages->build(*rows);
  });
}

std::shared_ptr<reporting::ReportDocument> ReportManager::GetQCSubreport(const QString& sReportName) {
  return procedure("GetQCSubreport", Raise::PrintingError, [&] {
    auto report = std::make_shared<reporting::ReportDocument>();
    report->LoadLayout(GetPath(QStringLiteral("PATH_TO_REPORTS")) + sReportName + QStringLiteral(".rpx"), m_batchLayouts.get());
    report->AddNamedObject(QStringLiteral("vbCode"), codeFunctions());
    return report;
  });
}

std::shared_ptr<reporting::ReportDocument> ReportManager::GetSubreport(int16_t n) {
  // The reports folder is read from the settings on each call, so a missing path raises under
  // "GetSubreport".
  const QString folder = procedure("GetSubreport", Raise::PrintingError, [&] { return GetPath(QStringLiteral("PATH_TO_REPORTS")); });
  return m_ranges.GetSubreport(n, folder, m_nDecimalFormat, [this](reporting::ReportDocument& report) {
    report.AddNamedObject(QStringLiteral("vbCode"), codeFunctions());
    report.AddNamedObject(QStringLiteral("vbFormatter"), formatterFunctions());
  });
}

void ReportManager::TestRanges(int32_t lResultID) {
  procedure("Get Data", Raise::InnerNumberPrintingError, [&] { OpenConnection(); });
  m_ranges.TestRanges(m_cnMainDB, lResultID);
}

std::shared_ptr<reporting::DataTable> ReportManager::CheckForRatioResults(const std::shared_ptr<reporting::DataTable>& rsMasterRecordset) {
  RatioRows::Services services;
  services.connection = [this] {
    OpenConnection();
    return m_cnMainDB;
  };
  services.results = m_objResultFormatter.get();
  services.texts = m_objStringFormatter.get();
  services.printQualOnly = VariantConvert::toBoolean(statusValue(QStringLiteral("IC_PrintQualOnly")));
  services.longFormat = m_nReportFormat == 1;
  services.decimalFormat = m_nDecimalFormat;
  // Without a result formatter or text server the rebuild cannot run. The failure is logged and
  // the rows are returned as they came.
  if (!services.results || !services.texts) {
    LogError(kClass + QStringLiteral("::CheckForRatioResults"), kRatioStepFailed, QString());
    return rsMasterRecordset;
  }
  // A new RatioRows for each print, so no pair state carries over from one print to the next.
  return RatioRows(std::move(services)).CheckForRatioResults(rsMasterRecordset);
}

QString ReportManager::DoRatioCalculation(const QString& sDose1, const QString& sDose2, int16_t nSigDigits, int16_t nDecimalFormat) {
  return RatioRows::DoRatioCalculation(sDose1, sDose2, nSigDigits, nDecimalFormat);
}

QString ReportManager::GetPreviousAdjustment(const QString& sTestName, int16_t nKitLot, int16_t nCalibrators, int32_t lAdjId) {
  // Without a string formatter a local text server supplies the texts. If the connection fails,
  // text 1245 is returned instead of raising.
  const platform::TextServer fallback;
  const platform::TextServer& texts = m_objStringFormatter ? *m_objStringFormatter : fallback;
  try {
    OpenConnection();
  } catch (const platform::Error&) {
    return texts.GetText(1245);
  }
  return PreviousAdjustment::text(m_cnMainDB, texts, VariantConvert::toLong(statusValue(QStringLiteral("IC_DecimalFormat"))),
                                  sTestName, nKitLot, nCalibrators, lAdjId);
}

void ReportManager::Error(int32_t number, const QString& description, int32_t, const QString&, const QString&, int32_t,
                          bool& cancelDisplay) {
  SetReportError(number, description);
  // Setting cancelDisplay keeps the engine from showing its own message. The error is raised after
  // Run.
  cancelDisplay = true;
}

void ReportManager::SetReportError(int32_t number, const QString& description) {
  const qsizetype bracket = description.indexOf(QLatin1Char('['));
  // Everything from the first "[" on is cut off. For example, (3021, "No row [q]") becomes "3021
  // No row ", keeping the space before the bracket.
  m_sReportError = QString::number(number) + QLatin1Char(' ') + (bracket < 0 ? description : description.left(bracket));
}

// ---- event table

void ReportManager::LogError(const QString& sSource, int32_t lNumber, const QString& sDescription) {
  try {
    const QString path = platform::SettingsStore::value(QStringLiteral("Paths"), QStringLiteral("PATH_TO_ERRORSDB")).value_or(QString());
    // With no event database path set, nothing is logged.
    if (path.isEmpty()) return;
    // Each entry opens its own connection to the event database, separate from the main
    // connection.
    const auto connection = platform::db::Connection::open(path);
    // Bound, not spliced into the text: a description with an apostrophe is logged like any other.
    connection->Execute(QStringLiteral("INSERT INTO ZEPErrors VALUES ('User', ?, ?, ?, 0, ?)"),
                        {sSource, lNumber, sDescription, platform::Clock::now()});
  } catch (const platform::Error&) {
    // The event log is the last resort; a failure to write it is not raised.
  }
}

}  // namespace docuforge
