#pragma once
// The shared dialog in which the user chooses the date-and-time range of a selection: an explicit range
// (start and end date and time, picked on a calendar and a time picker), today, or all dates. It
// checks an explicit range, signals it to its owner (SelectionCompleted) and closes itself. It works in the date and
// time formats its owner gives it and in the process language; every text comes from the text server.
//
// The chosen range lives in the texts of four labels (lblFromDate, lblFromTime, lblToDate, lblToTime)
// in the form's formats; the owner may preset them. Turning them into date values goes through the US
// text form of the value formatter, which depends on no regional setting, so the same labels give the
// same range under any locale.
//
// Controls: SSpnlMain, lblTitle, pnlDateRange0 to pnlDateRange2 (explicit, today, all), fraDateFrom,
// SScmdFromDate, SScmdFromTime, lblFromDate, lblFromTime, fraDateTo, SScmdToDate, SScmdToTime,
// lblToDate, lblToTime, SScmdOK, SScmdCancel, calDate, tmTime.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace common {

class CalendarPicker;
class TimePicker;
class frmMessage;

class frmDateRange : public QDialog {
  Q_OBJECT

 public:
  // Built here; Load() puts the texts, formats and language in, once the owner listens (a failing load
  // is its FormError). The form of a window (parent) is window modal: above it, taking its input.
  explicit frmDateRange(QWidget* parent = nullptr);
  ~frmDateRange() override;

  // Connects the three events to the owner's handlers of the same names.
  template <typename Owner>
  void connectOwner(Owner* owner) {
    connect(this, &frmDateRange::SelectionCompleted, owner, &Owner::SelectionCompleted);
    connect(this, &frmDateRange::SelectionCancelled, owner, &Owner::SelectionCancelled);
    connect(this, &frmDateRange::FormError, owner, &Owner::FormError);
  }
  void Load();

  int32_t DateFormat() const { return m_enDateFormat; }
  void setDateFormat(int32_t enNewValue);
  int32_t TimeFormat() const { return m_enTimeFormat; }
  void setTimeFormat(int32_t enNewValue);
  // Presets the four labels, in the form's formats.
  void setLabels(const QString& fromDate, const QString& fromTime, const QString& toDate, const QString& toTime);
  // Presets the four labels with the range the owner holds, written in the form's formats (set those
  // first), so the form opens showing the range that is in force.
  void setRange(double dtStartDateTime, double dtEndDateTime);

  // The selected option: 0 explicit range, 1 today, 2 all dates.
  int selectedOption() const { return m_selected; }

  // The form's handlers, also called by tests in place of clicks.
  void pnlDateRange_Click(int index);
  void SScmdFromDate_Click();
  void SScmdToDate_Click();
  void SScmdFromTime_Click();
  void SScmdToTime_Click();
  void SScmdOK_Click();
  void SScmdCancel_Click();
  void calDate_Accept();
  void calDate_Dismiss();
  void tmTime_Accept();
  void tmTime_Dismiss();

  CalendarPicker* calendar() const { return m_calDate; }
  TimePicker* timePicker() const { return m_tmTime; }
  // The message shown by the check of an explicit range, while it is open.
  frmMessage* message() const;

 signals:
  // OK with a valid choice, just before the form closes; all dates: both dates 0 and bSelectedAll true.
  void SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll);
  void SelectionCancelled();
  // An error in one of the form's handlers; the form stays loaded and the owner decides.
  void FormError(int32_t lNumber, const QString& sSource, const QString& sDescription);

 protected:
  void reject() override;

 private:
  void build();
  void Form_Load();
  void LoadStrings();
  void DateButtonClicked(QLabel* label, bool bFromDate);
  void TimeButtonClicked(QLabel* label, bool bFromTime);
  void EnableButtons(bool enabled);
  void ClearLabels();
  bool ValidDataEntry();
  void ShowMessage(const QString& text);
  void m_frmMsg_ButtonPressed(int32_t& nButton);
  double DateTimeOf(const QLabel* dateLabel, const QLabel* timeLabel) const;
  // Runs a handler; an error goes to the owner's FormError with the handler's step in its source.
  void handler(const char* name, const std::function<void()>& body);
  QString text(int32_t number) const;

  int32_t m_enDateFormat = 0;
  int32_t m_enTimeFormat = 0;
  bool m_bFromDate = false;
  bool m_bFromTime = false;
  int m_selected = 0;
  QPointer<frmMessage> m_frmMsg;

  QFrame* m_main = nullptr;
  QLabel* m_title = nullptr;
  std::array<QPushButton*, 3> m_options{};
  QGroupBox* m_fraFrom = nullptr;
  QGroupBox* m_fraTo = nullptr;
  QPushButton* m_fromDateButton = nullptr;
  QPushButton* m_fromTimeButton = nullptr;
  QPushButton* m_toDateButton = nullptr;
  QPushButton* m_toTimeButton = nullptr;
  QLabel* m_lblFromDate = nullptr;
  QLabel* m_lblFromTime = nullptr;
  QLabel* m_lblToDate = nullptr;
  QLabel* m_lblToTime = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  CalendarPicker* m_calDate = nullptr;
  TimePicker* m_tmTime = nullptr;
};

}  // namespace common
