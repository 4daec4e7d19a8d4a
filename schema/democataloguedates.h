#pragma once
// The demo catalogue carries fixed dates: its kits were adjusted on one day in October 2025 and expire
// within the following year. A demo installation made later would show every kit expired and every
// adjustment out of date, so each result of the demo would carry the expiry and adjustment flags. A demo
// database made for a given day therefore has its catalogue dates moved forward as a whole, so that the
// adjustments were made the day before; the spans between the dates (shelf lives, the retired kit's and
// control's expiry in the past) stay as they are.
#include <QDate>

namespace platform::db {
class Connection;
}

namespace schema {

class DemoCatalogueDates {
 public:
  // Moves the kit and control expiry dates and the adjustment histories' dates of the main database by
  // whole days, so that its latest adjustment falls on the day before `today`, in the caller's
  // transaction. Answers the days moved; 0 when the catalogue is that recent already (dates never move
  // backwards).
  static int moveToDay(platform::db::Connection& main, const QDate& today);
};

}  // namespace schema
