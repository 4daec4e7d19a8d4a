#pragma once
// The data of the current choice (GraphSelection): points, statuses, series, target and actual
// statistics, titles and labels, each as the main database holds them at the call. What one call read
// serves the next while the database tells that nothing was written since (by any connection or
// program) and the choice is the same, so the window's many reads of one screen cost one load. Actual
// statistics are those of the included points (sample SD, n - 1); the target mean and SD are the
// control level's. IncludePoint writes the result's QC flag that QC evaluation reads, and writes
// every change to the event log.
//
// The points are those dated in the range, in the order measured (by key) (GraphStore::points), each
// drawn on the day of its time. Where the point's time is shown, a time after today is marked as such,
// and so is a time later than that of a point measured after it (the clock was wrong at one of them).
#include "programs/controlchart/graphtypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::db {
class Connection;
}
namespace reporting {
class DataTable;
}

namespace trendscope {

class GraphSelection;

class GraphData {
 public:
  GraphData(std::shared_ptr<platform::db::Connection> connection, std::shared_ptr<GraphSelection> selection);
  ~GraphData();

  QString ActualCVText() const;
  QString ActualMeanText() const;
  QString ActualSDText() const;
  QString XAxisLabel(int32_t lDayOffset) const;
  QString YAxisLabel(double dValue) const;
  QString TopTitle() const;
  double LimitLine1() const;  // the level's low limit
  // The rows of the data print-out (each 9 cells: indicator, result time, result, Z, kit lot, AgnLot,
  // adjustment time, operator, comment) as the table the report reads.
  std::shared_ptr<reporting::DataTable> ReportRecordset(const std::vector<QStringList>& asRows) const;
  double LimitLine2() const;  // the level's high limit
  int32_t PointCount() const;
  QString PointCountText() const;
  // Element 0 the message, element 1 "1" when the point may be excluded, else "0".
  QStringList PointInfo(int32_t lResultID) const;
  QString BottomTitle() const;
  QString SerialNumber() const;
  int32_t Language() const;  // enumLanguage
  QString LabName() const;
  double TargetMean() const;
  QString TargetMeanText() const;
  double TargetSD() const;
  QString TargetSDText() const;
  // Writes the QC flag (CLR_UsedForQC) and a note of the change to the event log, or neither: a point
  // outside the mean +/- 4 SD cannot be included (PointOutsideLimits), an id that is no control result
  // raises NoSuchControlResult, and a change that the event log cannot take is not made. Asking for the
  // state the point has already writes nothing.
  void IncludePoint(int32_t lResultID, bool bInclude);
  std::vector<typeGraphPoint> GridPoints() const;
  std::vector<typeGraphSeries> ChartSeries() const;
  QString TitleSuffix() const;

  // Whether what the last call read is no longer what is stored (another window, program or this one
  // wrote since, or the choice changed); false before any read.
  bool ChangedSinceRead() const;

  // Who is named in the event log for include and exclude (the account's login name by default).
  void setOperatorID(const QString& sOperatorID) { m_operatorID = sOperatorID; }
  QString OperatorID() const { return m_operatorID; }

 private:
  struct Snapshot;
  struct SnapshotKey;
  // What a snapshot read now would be read for.
  SnapshotKey keyNow() const;
  // The kept snapshot when it still stands, else a new load.
  const Snapshot& read() const;
  Snapshot load() const;
  void logInclusion(int32_t lResultID, int32_t lLevelID, bool bWasIncluded, bool bIncluded) const;

  std::shared_ptr<platform::db::Connection> m_connection;
  std::shared_ptr<GraphSelection> m_selection;
  QString m_operatorID;
  mutable std::unique_ptr<Snapshot> m_kept;
  mutable std::unique_ptr<SnapshotKey> m_keptKey;
};

}  // namespace trendscope
