#pragma once
// The date picker of the date-range form: a month calendar with Accept and Dismiss. It takes its start
// date as an ISO text (yyyy/mm/dd) and gives the chosen date as a text in its own date format
// (DateFormatIndex 0 US, 1 European, 2 ISO). No text depends on the machine's regional settings.
//
// Controls: calDateMonth (the calendar), cmdCalAccept, cmdCalDismiss.
#include "programs/common/pickerframe.h"

#include <cstdint>

class QCalendarWidget;

namespace common {

class CalendarPicker : public PickerFrame {
 public:
  explicit CalendarPicker(QWidget* parent = nullptr);

  void setDateFormatIndex(int32_t index) { m_dateFormatIndex = index; }
  int32_t DateFormatIndex() const { return m_dateFormatIndex; }
  // The locale id the calendar takes for a language value (1 French ... 9 Russian); any other value gives
  // US English.
  static int32_t localeIdOfLanguage(int32_t language);
  void setLocaleId(int32_t localeId);
  int32_t LocaleId() const { return m_localeId; }
  // An empty or unreadable text leaves the date as it was.
  void setInitialDate(const QString& isoText);
  QString DateText() const;

  QCalendarWidget* calendar() const { return m_calendar; }

 private:
  QCalendarWidget* m_calendar = nullptr;
  int32_t m_dateFormatIndex = 0;
  int32_t m_localeId = 1033;
};

}  // namespace common
