#pragma once
// The report writer: every printed report of the workstation goes through PrintReport. One print
// loads the layout file of the report (the settings value PATH_TO_REPORTS followed directly by the
// layout's base name and ".rpx"), attaches its data (a stored query of the main database, the short
// patient page buffer, or the caller's rows), adds the named function objects the layouts call
// (vbCode, vbFormatter, vbLanguageString and vbResultFormatter), runs it
// and prints it without a dialog on the printer that reporting::PrinterChoice picks.
//
// Errors: each procedure re-raises what fails in it with "|ReportManager::<name>" appended to the
// source, the first one also "(ADOError)-" and the innermost description; printing failures leave as
// 0x80047A45 "PRINTING ERROR", an error recorded by a report event as 0x80047A51 with its text after
// the report printed. Construction never raises: what fails is written to the event table.
//
// Each stored query runs on a fresh command, so that a query that fails leaves no parameter or state
// behind for the next; the event-table insert binds its values, so that a text with an apostrophe is
// logged as written; short patient ids stay buffered until their page has printed.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <optional>

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/db/connection.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/layoutcache.h"
#include "platform/reporting/pagemodel.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/reportdocument.h"
#include "platform/reporting/reportevents.h"
#include "reports/ireportmanager.h"
#include "reports/listreportrows.h"
#include "reports/patientpagebuffer.h"
#include "reports/qcmessagelists.h"
#include "reports/rangesubreports.h"
#include "reports/reportstartstep.h"

namespace typesetter {
class ResultFormatWrapper;
}

namespace docuforge {

class ReportManager : public IReportManager, private reporting::IReportEvents {
 public:
  ReportManager();
  ~ReportManager() override;
  ReportManager(const ReportManager&) = delete;
  ReportManager& operator=(const ReportManager&) = delete;

  // Date, time and number texts; the layout editor formats with it.
  std::shared_ptr<platform::ValueFormatter> m_objZEPUtility;
  // Texts by number.
  std::shared_ptr<platform::TextServer> m_objStringFormatter;
  // Result texts of fetched rows, given m_objStringFormatter; the layout editor previews with it.
  std::shared_ptr<typesetter::ResultFormatWrapper> m_objResultFormatter;
  // The layouts' formatter ("vbResultFormatter"), never given a text server.
  std::shared_ptr<typesetter::ResultFormatWrapper> m_objReportResultFormatter;

  // The rows are taken a part at a time while the report runs; a part that cannot be read fails the
  // print before anything is written, as PrintReport fails.
  void PrintList(globals::enumReportName enReportName, const RowParts& nextPart) override;
  void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, const QVariantList* colReport, double dtStart,
                   double dtend) override;
  // True when a printer takes pages now, which it keeps for the print (in a batch, for the batch);
  // raises 0x80047A45 when none does, and LastFailure says why.
  bool CheckPrinter();
  // The settings value of `sRegistryKey` in section Paths; raises 0x80047A45 when it is empty.
  QString GetPath(const QString& sRegistryKey);
  // The rows of a report's stored query for one record id (0 for the long patient report: the lowest
  // patient sample id). The dates are not used.
  std::shared_ptr<reporting::DataTable> GetRecordset(globals::enumReportName enReportName, int32_t lResultID,
                                                     double dtStart_Date, double dtEnd_Date);
  // The configuration row, disconnected.
  std::shared_ptr<reporting::DataTable> GetStatusData();
  // One tick of the short patient cycle counter; a partly filled page prints on the tick after the
  // counter reached its limit.
  void TimerUpdate() override;
  // The date-range line of the last print, for layouts.
  QString SetDateRange();
  // Prints the waiting short patient page now.
  void FlushPatientBuffer() override;
  void SetSamplesWritten(SamplesWritten listener) override { m_samplesWritten = std::move(listener); }
  void SetSamplesNotWritten(SamplesNotWritten listener) override { m_samplesNotWritten = std::move(listener); }
  void SetPrintBeginning(PrintBeginning listener) override { m_printBeginning = std::move(listener); }
  QString LastFailure() const override { return m_lastFailure; }
  std::optional<reporting::PrintDestination> LastDestination() const override { return m_lastDestination; }
  // The cycle limit from the instrument cycle (seconds) and the wait (minutes).
  void NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) override;
  // From BeginBatch to EndBatch the connection to the main database (and with it its prepared
  // statements) stays open from print to print, and each layout file is parsed once; outside a batch
  // every print opens, reads and closes them anew.
  void BeginBatch() override;
  void EndBatch() override;
  bool inBatch() const { return m_batchLayouts != nullptr; }
  QString Format(const QVariant& vExpression, const QString& sFormat) const;
  bool IsNull(const QVariant& vExpression) const;
  // The previous adjustment of a kit as text, for layouts; text 1245 when there is none. Never raises.
  QString GetPreviousAdjustment(const QString& sTestName, int16_t nKitLot, int16_t nCalibrators, int32_t lAdjId);
  // sDose1 as a percentage of sDose2 with nSigDigits significant digits; "-999" when it cannot be had.
  static QString DoRatioCalculation(const QString& sDose1, const QString& sDose2, int16_t nSigDigits, int16_t nDecimalFormat);
  // Reads the tests of a long patient sample (0: the lowest patient sample id) and their reference
  // range rows for the range subreports.
  void TestRanges(int32_t lResultID);
  // The patient report rows with the ratio blocks of their samples; the rows unchanged when there are
  // none or the step failed (written to the event table). The rows must hold at least one row.
  std::shared_ptr<reporting::DataTable> CheckForRatioResults(const std::shared_ptr<reporting::DataTable>& rsMasterRecordset);

  // Construction and teardown as members: a second Class_Initialize builds the members anew.
  void Class_Initialize();
  void Class_Terminate();

  // The pages of the last report that printed (empty before the first), made whole when asked for: the
  // report keeps them packed (see reporting::PageSpool).
  const reporting::PageModel& lastPrintedPages() const;
  // Where the last report went: a queue name or the PDF file.
  const QString& lastPrintout() const { return m_lastPrintout; }
  int16_t cycleLimit() const { return m_nCycleLimit; }
  int16_t cycleCount() const { return m_nCycleCount; }
  int bufferedPatients() const { return m_patientBuffer.size(); }
  const RangeSubreports& rangeSubreports() const { return m_ranges; }

  // The layout base name of a report name; the empty text for any other value.
  static QString ConvertReportName(int32_t enReportName);
  // Adds one row to the event table of the errors database; never raises.
  static void LogError(const QString& sSource, int32_t lNumber, const QString& sDescription);

 private:
  // Report events.
  void ReportStart() override;
  void DataInitialize() override;
  void FetchData(bool& eof) override;
  // PrintList: the next part of the rows in place of the one printed; false when it could not be read.
  bool nextRowPart();
  void ReportEnd() override;
  void Error(int32_t number, const QString& description, int32_t scode, const QString& source, const QString& helpFile,
             int32_t helpContext, bool& cancelDisplay) override;
  void SetReportError(int32_t number, const QString& description);

  void printReport(int32_t reportName, int32_t recordID, const QVariantList* rows, double start, double end);
  // Sends the pages; answers the samples of the patient report it wrote (none for other reports).
  std::vector<int32_t> printCurrent(int32_t reportName, int32_t recordID);
  // What a printed file is about, for its name: the sample's accession number for a report of one
  // sample, the adjustment for an adjustor report; empty for lists and pages of several samples.
  QString subjectOf(int32_t reportName, int32_t recordID);
  // A sample's accession number, or "sample-<ID>" when it has none.
  QString accessionOf(int32_t sampleId);
  // What a page of short patient reports is about: its samples' accession numbers in page order, the
  // first three and how many more ("PAT-1_PAT-2_PAT-3_and-2-more").
  QString pageSubject(const std::vector<int32_t>& sampleIds);
  void OpenConnection();
  void CloseConnection();
  bool MultiplePatients(int32_t lSampleID);
  std::shared_ptr<reporting::DataTable> PatientRPT();
  QVariant statusValue(const QString& column) const;
  // The configuration row for a print: read again at every print outside a batch, and in a batch only
  // when the database may have changed since it was last read (another connection committed).
  void readStatus();
  void addNamedObjects(reporting::ReportDocument& report);
  std::shared_ptr<reporting::ReportFunctions> codeFunctions();
  static std::shared_ptr<reporting::ReportFunctions> formatterFunctions();
  void QCMessages(int32_t lRunID);
  std::shared_ptr<reporting::ReportDocument> GetQCSubreport(const QString& sReportName);
  std::shared_ptr<reporting::ReportDocument> GetSubreport(int16_t n);
  ReportStartStep::Print startStepPrint();
  void releasePrint();

  int16_t m_nReportFormat = 0;
  int16_t m_nDecimalFormat = 0;
  std::shared_ptr<platform::db::Connection> m_cnMainDB;
  std::shared_ptr<reporting::DataTable> m_rsReport;
  std::shared_ptr<reporting::DataTable> m_rsStatus;
  std::optional<platform::db::ChangeStamp> m_statusStamp;  // in a batch: where the database was when m_rsStatus was read
  QVariantList m_colReport;  // the caller's rows, or the part of them being printed
  const RowParts* m_rowParts = nullptr;  // PrintList: where the next part comes from
  std::optional<platform::Error> m_partFailure;  // why a part could not be read
  bool m_hasRows = false;  // the caller passed a collection
  int16_t m_nCycleCount = 0;
  int16_t m_nCycleLimit = 0;
  QString m_sReportError;
  QString m_sReportName;
  int32_t m_nRowIndex = 0;  // 32-bit: a long export list prints whole
  ListReportRows m_listRows;
  RangeSubreports m_ranges;
  std::unique_ptr<QCMessageLists> m_qcMessages;  // the QC rules report under way
  PatientPageBuffer m_patientBuffer;
  bool m_pagePending = false;  // the print under way prints the buffer's page
  std::vector<int32_t> m_pageSamples;  // the samples of the page the print under way writes
  SamplesWritten m_samplesWritten;
  SamplesNotWritten m_samplesNotWritten;
  PrintBeginning m_printBeginning;
  double m_dtStart = 0;
  double m_dtEnd = 0;
  std::shared_ptr<reporting::ReportDocument> m_objReport;
  std::unique_ptr<reporting::LayoutCache> m_batchLayouts;  // set from BeginBatch to EndBatch
  std::unique_ptr<reporting::PageSpool> m_lastPrinted;
  mutable std::optional<reporting::PageModel> m_lastPrintedModel;  // made from m_lastPrinted when asked for
  QString m_lastPrintout;
  std::optional<reporting::PrintDestination> m_destination;  // the print's (or the batch's) printer
  std::optional<reporting::PrintDestination> m_lastDestination;
  QString m_lastFailure;  // LastFailure
  QString m_subject;
};

}  // namespace docuforge
