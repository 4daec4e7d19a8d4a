#pragma once
// The event log viewer's start window: the user chooses the date and time range, the severity, the
// event number range, the order and the detail level; View opens the event list with that choice.
// It makes what the whole program shares (the text server and the event log reader) and, with the
// detail level, asks for the password of the detailed view.
//
// Controls: lblTitle, fraDateTimeRange, SScmdDateTime, lblDateTimeValue, fraSeverityLevel,
// SSpnlSeverityOption0 to 3, fraEventRange, SSpnlEventRangeOption0 and 1, lblRangeFrom, txtRangeFrom,
// lblRangeTo, txtRangeTo, fraSortBy, SSpnlSortOption0 and 1, fraDetailLevel, lblDetailLevel, SScmdView,
// SScmdClose.
#include "programs/logviewer/detailpassword.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace chronicler {
class Events;
}
namespace common {
class frmDateRange;
}
namespace platform {
class TextServer;
}

namespace logscope {

class frmEventLogExe;
class frmPassword;

class frmLogscope : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    // The password's keeper; the administrator's settings file when none is given.
    std::shared_ptr<IPasswordVerifier> verifier;
    // Shows the password window (modal by default); tests drive it instead.
    std::function<void(frmPassword&)> showPassword;
  };

  // The window is built here and loaded by Load(), once the program has connected to its signals.
  explicit frmLogscope(Services services = {}, QWidget* parent = nullptr);
  ~frmLogscope() override;

  // Makes the text server and the event log reader and puts the start choice in. A failure (an event
  // log or configuration that cannot be read) is kept as loadFailure(): the window cannot be used, and
  // the program ends saying why.
  void Load();
  // Empty after a load that succeeded; else why it failed, as a person reads it (the file named).
  const QString& loadFailure() const { return m_loadFailure; }

  // The window's handlers, also called by tests.
  void SScmdDateTime_Click();
  void SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll);
  void SelectionCancelled();
  void FormError(int32_t lNumber, const QString& sSource, const QString& sDescription);
  void SSpnlSeverityOption_Click(int index);
  void SSpnlEventRangeOption_Click(int index);
  void SSpnlSortOption_Click(int index);
  void lblDetailLevel_DblClick();
  void SScmdView_Click();
  void SScmdClose_Click();

  double startDate() const { return m_dtStart; }
  double endDate() const { return m_dtEnd; }
  // Whether the range is the one "all dates" stands for.
  bool isAllDates() const;
  int32_t severity() const { return m_enSeverity; }
  bool detail() const { return m_bDetail; }
  bool sortByEventNumber() const { return m_bSortByEventNum; }
  chronicler::Events* events() const { return m_events.get(); }
  frmEventLogExe* eventList() const { return m_list.get(); }
  common::frmDateRange* dateRange() const;
  // The window a message being signalled belongs to: the shown window that asked for it, else this one
  // while shown, else none.
  QWidget* messageOwner();

 signals:
  // A message of this window or of the windows it opens (text, button set, icon, title, time-out in
  // ms), and an error that ends the program (its text for the person).
  void messageRequested(const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle,
                        int32_t lTimerInterval);
  void fatalError(const QString& sMessage);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void Form_Load();
  void LoadCaptions();
  void ShowRange();
  void SelectPanel(std::array<QPushButton*, 4>& group, int count, int index);
  void LogWrongEntry();
  template <typename Window>
  void relayMessages(Window& window);
  void guarded(const std::function<void()>& body);
  QString text(int32_t number) const;

  Services m_services;
  QString m_loadFailure;
  std::shared_ptr<platform::TextServer> m_textServer;
  std::unique_ptr<chronicler::Events> m_events;
  std::unique_ptr<frmEventLogExe> m_list;
  QPointer<common::frmDateRange> m_frmDateRange;
  QPointer<QWidget> m_messageOwner;
  double m_dtStart = 0;
  double m_dtEnd = 0;
  int32_t m_enSeverity = 0;
  bool m_bDetail = false;
  bool m_bSortByEventNum = false;
  int m_rangeOption = 0;

  QLabel* m_title = nullptr;
  QGroupBox* m_fraDate = nullptr;
  QPushButton* m_dateButton = nullptr;
  QLabel* m_rangeLabel = nullptr;
  QGroupBox* m_fraSeverity = nullptr;
  std::array<QPushButton*, 4> m_severity{};
  QGroupBox* m_fraRange = nullptr;
  std::array<QPushButton*, 4> m_rangeOptions{};
  QLabel* m_fromLabel = nullptr;
  QLineEdit* m_from = nullptr;
  QLabel* m_toLabel = nullptr;
  QLineEdit* m_to = nullptr;
  QGroupBox* m_fraSort = nullptr;
  std::array<QPushButton*, 4> m_sort{};
  QGroupBox* m_fraDetail = nullptr;
  QLabel* m_detailLabel = nullptr;
  QPushButton* m_view = nullptr;
  QPushButton* m_close = nullptr;
};

}  // namespace logscope
