/*
 * Builds a bold time editor inside the picker frame and converts between the time it shows and
 * 24-hour "HH:mm:ss" text. The display format can switch between 12- and 24-hour forms, but the
 * text the picker reads and returns keeps one form.
 */
#include "programs/common/timepicker.h"

#include <QLocale>
#include <QTimeEdit>

namespace common {

TimePicker::TimePicker(QWidget* parent) : PickerFrame("tmTime", "cmdTimeAccept", "cmdTimeDismiss", parent) {
  m_edit = new QTimeEdit(this);
  m_edit->setObjectName(QStringLiteral("tmTimeEdit"));
  // The C locale keeps the digits and the AM/PM markers the same whatever the system language is.
  m_edit->setLocale(QLocale::c());
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(18);
  font.setBold(true);
  m_edit->setFont(font);
  setContent(m_edit);
  setTimeFormatIndex(0);
}

void TimePicker::setTimeFormatIndex(int32_t index) {
  m_timeFormatIndex = index;
  // Index 1 shows 24-hour time; any other index, 0 included, shows 12-hour time with AM/PM.
  m_edit->setDisplayFormat(index == 1 ? QStringLiteral("HH:mm:ss") : QStringLiteral("hh:mm:ss AP"));
}

void TimePicker::setInitialTime(const QString& text) {
  m_initialTime = text;
  // Text in another form, such as "7:05" or an empty string, leaves the editor's time as it was
  // but is still kept as the initial time.
  const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
  if (time.isValid()) m_edit->setTime(time);
}

QString TimePicker::TimeText() const { return m_edit->time().toString(QStringLiteral("HH:mm:ss")); }

}  // namespace common
