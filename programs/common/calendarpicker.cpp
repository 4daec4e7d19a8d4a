/*
 * Wraps a QCalendarWidget in a PickerFrame whose Accept also fires when a date is activated by
 * double click or Enter. localeIdOfLanguage turns a language setting into a numeric locale id, and
 * setLocaleId turns that id into the QLocale the calendar uses for its names. setInitialDate reads
 * an ISO text into the selection, and DateText writes the selection back out in the chosen format.
 */
#include "programs/common/calendarpicker.h"

#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/valueformatter.h"

#include <QCalendarWidget>
#include <QLocale>

namespace common {

namespace {
// Only the nine ids other than 1033 that localeIdOfLanguage returns have their own entry; any
// other id, 1033 included, falls to US English.
QLocale localeOf(int32_t localeId) {
  switch (localeId) {
    case 1036: return QLocale(QLocale::French, QLocale::France);
    case 1031: return QLocale(QLocale::German, QLocale::Germany);
    case 1040: return QLocale(QLocale::Italian, QLocale::Italy);
    case 2070: return QLocale(QLocale::Portuguese, QLocale::Portugal);
    case 1034: return QLocale(QLocale::Spanish, QLocale::Spain);
    case 1045: return QLocale(QLocale::Polish, QLocale::Poland);
    case 1055: return QLocale(QLocale::Turkish, QLocale::Turkey);
    case 2052: return QLocale(QLocale::Chinese, QLocale::China);
    case 1049: return QLocale(QLocale::Russian, QLocale::Russia);
    default: return QLocale(QLocale::English, QLocale::UnitedStates);
  }
}
}  // namespace

CalendarPicker::CalendarPicker(QWidget* parent) : PickerFrame("calDate", "cmdCalAccept", "cmdCalDismiss", parent) {
  m_calendar = new QCalendarWidget(this);
  m_calendar->setObjectName(QStringLiteral("calDateMonth"));
  m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(8.25);
  m_calendar->setFont(font);
  setContent(m_calendar);
  connect(m_calendar, &QCalendarWidget::activated, this, &PickerFrame::Accept);
}

int32_t CalendarPicker::localeIdOfLanguage(int32_t language) {
  switch (language) {
    case 1: return 1036;
    case 2: return 1031;
    case 3: return 1040;
    case 4: return 2070;
    case 5: return 1034;
    case 6: return 1045;
    case 7: return 1055;
    case 8: return 2052;
    case 9: return 1049;
    default: return 1033;
  }
}

// The id is stored as given, so an id outside the table is kept even though the calendar then
// shows US English.
void CalendarPicker::setLocaleId(int32_t localeId) {
  m_localeId = localeId;
  m_calendar->setLocale(localeOf(localeId));
}

void CalendarPicker::setInitialDate(const QString& isoText) {
  if (isoText.isEmpty()) return;
  try {
    // The text goes through the formatter's date-time reading and the OLE date conversion; a
    // platform::Error from either leaves the selection unchanged.
    m_calendar->setSelectedDate(platform::OleDate::toDate(platform::ValueFormatter::DateTimeValue(isoText, 3)));
  } catch (const platform::Error&) {
    // Not a date: the calendar keeps the date it showed.
  }
}

QString CalendarPicker::DateText() const {
  // The stored index counts from 0 but the formatter counts from 1: index 2 (ISO) is passed as 3.
  return platform::ValueFormatter::FormatDate(platform::OleDate::fromDate(m_calendar->selectedDate()), 1,
                                              m_dateFormatIndex + 1);
}

}  // namespace common
