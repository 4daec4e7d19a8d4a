#pragma once
// The event list window: the chosen events a row each (number, date and time, severity, message),
// paged 20 rows at a time, printed as the event log report, and Close back to the selection window.
// View loads the selection once, off the window's thread: the keys of its rows in the list's order (by
// time or by number). Every page and the print are read from those keys, so events logged while the
// list is open change neither what a page shows nor what is printed, and any page of a day of a million
// events costs its own twenty rows. The print takes the events in time order (the sort of the list does
// not change the print). Rows are counted from 1 over the whole selection.
//
// Print reads the events and writes the report off the window's thread too (a day of a million events
// takes a while): meanwhile the window says that it prints, Print and the page moves are disabled, and
// Close is refused with a message until the print has ended. At the end it says where the log went, or
// reports the failure (with the file and the reason the report writer knows) as the fatal error. The
// print takes the events a part at a time (kPrintPartRows), so that a day of millions is never held
// whole, and the keys are held once, by the window, whatever runs.
//
// Controls: lblTitle, lblMessage0 to lblMessage3, mlstEvents, lblPage, SScmdPrint, SScmdFirst,
// SScmdPrevious, SScmdNext, SScmdLast, SScmdClose.
#include "logs/events.h"

#include "platform/reporting/printerchoice.h"

#include <QFutureWatcher>
#include <QVariantList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace docuforge {
class IReportManager;
}
namespace platform {
class Error;
}

namespace logscope {

class frmEventLogExe : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPageRows = 20;
  // The events a print reads at a time.
  static constexpr int64_t kPrintPartRows = 2000;

  // `makeReportManager` makes the report writer of a print (the report manager when not given).
  explicit frmEventLogExe(chronicler::Events& events,
                          std::function<std::unique_ptr<docuforge::IReportManager>()> makeReportManager = {},
                          QWidget* parent = nullptr);
  ~frmEventLogExe() override;

  // Shows the window and starts the load; loaded() tells when the first page shows (or the error).
  void LoadData(double dtStartDate, double dtEndDate, int32_t lStartRange, int32_t lEndRange, int32_t enSeverityLevel,
                bool bDetail, bool bSortByEventNum);

  void SScmdFirst_Click();
  void SScmdPrevious_Click();
  void SScmdNext_Click();
  void SScmdLast_Click();
  void SScmdPrint_Click();
  void SScmdClose_Click();
  void mlstEvents_ItemClick(int row);

  int32_t currentPage() const { return m_currentPage; }
  int32_t pageCount() const { return m_pageCount; }
  // The selected row, counted from 1 over the selection (0: none).
  int selectedRow() const;
  QTreeWidget* list() const { return m_list; }
  // Whether the selection is still being loaded.
  bool loading() const { return m_loading; }
  // Whether a print is under way (from Print until its end is handled here).
  bool printing() const { return m_printing; }
  // The events a print takes: those loaded, in time order.
  QVariantList collection();
  // Whether the ended load still keeps its own copy of the keys beside the window's (it must not: a
  // day's keys are held once).
  bool loaderKeepsKeys() const { return m_loadWatcher.future().resultCount() > 0; }

 signals:
  // Close was pressed: the selection window shows again.
  void closed();
  // A message to show (text, button set, icon, title, time-out in ms) and an error that ends the program.
  void messageRequested(const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle,
                        int32_t lTimerInterval);
  void fatalError(const QString& sMessage);
  // The load has ended: the first page shows, or the error was reported.
  void loaded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct LoadOutcome {
    chronicler::EventCollection collection;
    std::shared_ptr<platform::Error> error;
  };
  struct PrintOutcome {
    int64_t printed = 0;  // the events handed to the report
    std::optional<reporting::PrintDestination> destination;  // where the writer printed them
    std::shared_ptr<platform::Error> error;
  };
  void loadEnded();
  void printingEnded();
  // Says, while a print is under way, that Close waits for it (true: refused).
  bool refuseCloseWhilePrinting();
  void showPageNumber();
  void enableMoves(bool enabled);
  void build();
  void LoadStrings();
  void FillEventList();
  // Shows the page that holds the row (counted from 1) and selects the row; `scrollTo`, a row of the
  // same page, is brought into view first.
  void ShowEventItem(int row, int scrollTo);
  void guarded(const std::function<void()>& body);
  QString text(int32_t number) const;

  chronicler::Events& m_events;
  std::function<std::unique_ptr<docuforge::IReportManager>()> m_makeReportManager;
  chronicler::Events::Selection m_selection;
  // The keys loaded at View, held once: a print under way reads them too.
  std::shared_ptr<const chronicler::EventCollection> m_collection = std::make_shared<const chronicler::EventCollection>();
  QFutureWatcher<LoadOutcome> m_loadWatcher;
  bool m_loading = false;  // from View until the load's end is handled here
  QFutureWatcher<PrintOutcome> m_printWatcher;
  std::unique_ptr<docuforge::IReportManager> m_printer;  // the writer of the print under way
  bool m_printing = false;
  int64_t m_rowCount = 0;
  QVariantList m_colEvents;     // the rows of the page shown
  int64_t m_shownFirstRow = 0;  // its first row, counted from 1 (0: none shown)
  int32_t m_currentPage = 1;
  int32_t m_pageCount = 1;
  QLabel* m_title = nullptr;
  std::array<QLabel*, 4> m_headings{};
  QTreeWidget* m_list = nullptr;
  QLabel* m_page = nullptr;
  QPushButton* m_print = nullptr;
  QPushButton* m_first = nullptr;
  QPushButton* m_previous = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_last = nullptr;
  QPushButton* m_close = nullptr;
};

}  // namespace logscope
