#pragma once
// The time picker of the date-range form: hours, minutes and seconds with Accept and Dismiss. It takes
// its start time as "hh:mm:ss" in 24-hour form and gives the chosen time back in the same form, which
// every reader of times in this system converts to a time value.
//
// Controls: tmTimeEdit, cmdTimeAccept, cmdTimeDismiss.
#include "programs/common/pickerframe.h"

#include <cstdint>

class QTimeEdit;

namespace common {

class TimePicker : public PickerFrame {
 public:
  explicit TimePicker(QWidget* parent = nullptr);

  void setTimeFormatIndex(int32_t index);
  int32_t TimeFormatIndex() const { return m_timeFormatIndex; }
  void setLocaleId(int32_t localeId) { m_localeId = localeId; }
  int32_t LocaleId() const { return m_localeId; }
  void setInitialTime(const QString& text);
  QString InitialTime() const { return m_initialTime; }
  QString TimeText() const;

  QTimeEdit* edit() const { return m_edit; }

 private:
  QTimeEdit* m_edit = nullptr;
  int32_t m_timeFormatIndex = 0;
  int32_t m_localeId = 1033;
  QString m_initialTime;
};

}  // namespace common
