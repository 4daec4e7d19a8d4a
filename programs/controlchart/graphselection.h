#pragma once
// The current choice of the QC graph: test, control name, lot, level and date range. Each list answers
// what fits the choices written before it (control names of the test, lots of the control name, levels
// of the lot), read afresh from the main database on every call. Texts chosen by the user are bound as
// values, never written into the SQL text.
#include "programs/controlchart/graphtypes.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace platform::db {
class Connection;
}

namespace trendscope {

class GraphSelection {
 public:
  explicit GraphSelection(std::shared_ptr<platform::db::Connection> connection);

  // Reads.
  QString DefaultStartDate() const;   // "mm/dd/yyyy", 30 days before today: the start until one is written
  QString EndDateText() const;        // the end date as shown
  QString StartDateText() const;      // the start date as shown
  GraphDictionary Levels() const;
  GraphDictionary Lots() const;
  GraphDictionary ControlNames() const;  // ids are positions in the list, from 1
  GraphDictionary TestNames() const;

  // Writes (each also readable).
  void setTestNamePart2(const QString& value) { m_TestNamePart2 = value; }
  QString TestNamePart2() const { return m_TestNamePart2; }
  void setLevelText(const QString& value) { m_LevelText = value; }
  QString LevelText() const { return m_LevelText; }
  void setLotText(const QString& value) { m_LotText = value; }
  QString LotText() const { return m_LotText; }
  void setControlName(const QString& value) { m_ControlName = value; }
  QString ControlName() const { return m_ControlName; }
  // "mm/dd/yyyy"; "yyyy/mm/dd" and "yyyy-mm-dd" are read too. A text that is no date raises 13 and
  // leaves the date as it was.
  void setEndDate(const QString& value);
  QString EndDate() const { return m_EndDate; }
  void setLevelID(int32_t value) { m_LevelID = value; }
  int32_t LevelID() const { return m_LevelID; }
  void setLotID(int32_t value) { m_LotID = value; }
  int32_t LotID() const { return m_LotID; }
  void setStartDate(const QString& value);
  QString StartDate() const { return m_StartDate; }
  void setTestID(int32_t value) { m_TestID = value; }
  int32_t TestID() const { return m_TestID; }
  void setTestNamePart1(const QString& value) { m_TestNamePart1 = value; }
  QString TestNamePart1() const { return m_TestNamePart1; }

  // The range as day counts: the start day at 00:00, and 00:00 of the day after the end day (the
  // first moment outside the range).
  double RangeStart() const;
  double RangeEndExclusive() const;
  // The date format of the configuration (1 US, 2 European, 3 ISO) that the date texts are shown in.
  int32_t DateFormat() const;

 private:
  std::shared_ptr<platform::db::Connection> m_connection;
  QString m_TestNamePart1;
  QString m_TestNamePart2;
  QString m_LevelText;
  QString m_LotText;
  QString m_ControlName;
  QString m_StartDate;  // as written; empty: DefaultStartDate
  QString m_EndDate;    // as written; empty: today
  double m_startDay = 0;  // the written dates as day counts (0: not written)
  double m_endDay = 0;
  int32_t m_LevelID = 0;
  int32_t m_LotID = 0;
  int32_t m_TestID = 0;
};

}  // namespace trendscope
