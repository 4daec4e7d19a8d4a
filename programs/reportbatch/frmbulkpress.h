#pragma once
// The batch print program's window: the user chooses a result kind (patients, controls, adjustors,
// verifiers) and a date and time range; Print finds the finished samples (or accepted adjustments) of
// the range, says how many and, after an OK, prints their reports one by one. A batch larger than
// PATHS/BATCH_PRINT_MAX_RECS (300 when missing or not a number) is refused. The range is bound to the
// query as day counts and takes in its end's whole last second. Every error ends the program through
// fatalError (the program's ReportError), after a batch that stopped part-way has left its trace
// (BatchPrinter).
//
// Controls: lblFormTitle, fraResultTypeSelector, SSpnlResultChoice1 to 4, fraDateTimeRangeSelector,
// SScmdDateTime, lblDateTimeRangeSelected, SScmdPrint, SScmdClose.

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/reporting/printerchoice.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace bulkfeeder {
class BatchDAWrapper;
class BatchSampleIDs;
class BatchAdjustmentIDs;
}
namespace common {
class frmDateRange;
class frmMessage;
}
namespace docuforge {
class IReportManager;
}
namespace platform {
class Error;
}
namespace setupdesk {
class DataWrapper;
class MainConfig;
}

namespace bulkpress {

// A confirmed batch prints on a worker thread: the window shows the reports printed so far and, at
// the end, how many; every window stays disabled until the batch is over, so no second one starts.
class frmBulkpress : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    // Makes the report writer of a batch (the report manager when not given).
    std::function<std::unique_ptr<docuforge::IReportManager>()> makeReportManager;
  };
  static constexpr int16_t kDefaultMaxRecords = 300;

  // The window is built here and loaded by Load(), once the program has connected to fatalError.
  explicit frmBulkpress(Services services = {}, QWidget* parent = nullptr);
  ~frmBulkpress() override;

  // Reads the configuration and the texts (Form_Load); an error ends in fatalError.
  void Load();

  void SSpnlResultChoice_Click(int index);
  void SScmdDateTime_Click();
  void SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll);
  void SelectionCancelled();
  void FormError(int32_t lNumber, const QString& sSource, const QString& sDescription);
  void SScmdPrint_Click();
  void m_frmMessage_ButtonPressed(int32_t& nButton);
  void SScmdClose_Click();

  int32_t resultType() const { return m_enResultType; }
  int16_t maxRecords() const { return m_nMaxRecords; }
  int32_t batchState() const { return m_nBatchState; }
  const std::vector<int32_t>& ids() const { return m_colIDs; }
  double startDate() const { return m_dtStartDateTime; }
  double endDate() const { return m_dtEndDateTime; }
  bool isPrinting() const { return m_printing; }
  common::frmMessage* message() const;
  common::frmDateRange* dateRange() const;

  // Every window of the program on (true) or off (false).
  static void EnableForms(bool bEnable);

 signals:
  // Raised on the window's thread after each report handed to the report writer.
  void reportsPrinted(int done, int total);
  // A batch ended, printed whole or failed.
  void printFinished();
  // An error that ends the program (the program connects it to the shared ReportError).
  void fatalError(int32_t lNumber, const QString& sSource, const QString& sDescription);

 private:
  void build();
  void Form_Load();
  void GetStrings();
  bool RetrieveResults();
  void Display_Message(const QString& message, int32_t buttons, int32_t icon, bool modal, int32_t timeout, int32_t answer);
  void PrintReports();
  void printingEnded();
  QString RangeText() const;
  bool isAllDates() const;
  void handler(const char* name, const std::function<void()>& body);
  QString text(int32_t number) const;
  // What the window says after a whole batch: how many reports, and where they went.
  QString printedText() const;
  // What the window says after a Print that printed nothing (none found, over the limit, cancelled, or its
  // question left unanswered until it timed out).
  QString notPrintedText(bool timedOut) const;

  Services m_services;
  int32_t m_enResultType = 1;
  double m_dtStartDateTime = 0;
  double m_dtEndDateTime = 0;
  int32_t m_enDateFormat = 0;
  int32_t m_enTimeFormat = 0;
  int16_t m_nMaxRecords = kDefaultMaxRecords;
  std::vector<int32_t> m_colIDs;
  int32_t m_nBatchState = 0;
  std::unique_ptr<docuforge::IReportManager> m_objReportManager;
  std::unique_ptr<setupdesk::DataWrapper> m_objDataWrapper;
  std::unique_ptr<setupdesk::MainConfig> m_objMainConfig;
  std::unique_ptr<bulkfeeder::BatchDAWrapper> m_objBatchDAWrapper;
  std::unique_ptr<bulkfeeder::BatchAdjustmentIDs> m_objAdjustmentIDs;
  std::unique_ptr<bulkfeeder::BatchSampleIDs> m_objSampleIDs;
  QPointer<common::frmDateRange> m_frmDateRange;
  QPointer<common::frmMessage> m_frmMessage;

  QLabel* m_title = nullptr;
  QGroupBox* m_fraKind = nullptr;
  std::array<QPushButton*, 5> m_kinds{};
  QGroupBox* m_fraRange = nullptr;
  QPushButton* m_dateButton = nullptr;
  QLabel* m_rangeLabel = nullptr;
  QPushButton* m_print = nullptr;
  QPushButton* m_close = nullptr;
  QLabel* m_printStatus = nullptr;
  QProgressBar* m_printProgress = nullptr;
  QFutureWatcher<std::shared_ptr<platform::Error>> m_printWatcher;
  bool m_printing = false;
  size_t m_batchSize = 0;
  std::optional<reporting::PrintDestination> m_destination;  // where the batch under way prints
};

}  // namespace bulkpress
