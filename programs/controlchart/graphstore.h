#pragma once
// Every statement of the QC graph's data components on the main database, in one place. Reads go
// through prepared statements kept by the connection; every value from the user is bound, never
// written into the statement's text.
#include "programs/controlchart/graphtypes.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::db {
class Connection;
}

namespace trendscope {

// What the configuration row says about how texts are shown and what the print-outs carry; the
// defaults stand when the table has no row.
struct GraphSettings {
  int32_t dateFormat = 1;
  int32_t timeFormat = 1;
  int32_t decimalFormat = 1;
  int32_t language = 0;
  QString serialNumber;
  QString labName;
};

// A control level's targets and its test's display facts.
struct LevelTargets {
  bool found = false;
  double mean = 0;
  double sd = 0;
  double highLimit = 0;
  double lowLimit = 0;
  int32_t sigDigits = 0;
  QString units;
};

// One control result of a level as stored.
struct StoredPoint {
  int32_t resultID = 0;
  double value = 0;
  double timeAnalyzed = 0;
  std::optional<int64_t> analyzedUtc;  // the analysis's moment (UTC), where kept
  bool usedForQC = false;
  int32_t commentID = 0;     // 0 also when the comment is gone
  QString commentText;       // empty for no comment
  int16_t kitLot = 0;
  int16_t reagentLot = 0;
  QString operatorID;
  bool hasAdjustment = false;
  double adjustmentDate = 0;
  int16_t adjustmentStatus = 0;
};

// The control result of a result id with its level's targets.
struct ControlResultState {
  int32_t levelID = 0;
  double value = 0;
  bool usedForQC = false;
  double targetMean = 0;
  double targetSD = 0;
};

class GraphStore {
 public:
  explicit GraphStore(std::shared_ptr<platform::db::Connection> connection);

  GraphSettings settings() const;

  GraphDictionary testNames() const;
  // Distinct control names of the test, ids their positions from 1.
  GraphDictionary controlNames(int32_t testID) const;
  // The controls of that name tested by the test: control id -> lot.
  GraphDictionary lots(int32_t testID, const QString& controlName) const;
  // The levels of the test on that control: level id -> level number.
  GraphDictionary levels(int32_t testID, int32_t controlID) const;

  LevelTargets targets(int32_t levelID) const;
  // The statement of points(): parameters level, from, to (exclusive), the first finished status and the
  // first status without a dose.
  static const char* const kPointsQuery;
  // Finished results with a dose of the level dated in the days [from, toExclusive), in the order
  // measured (by key).
  std::vector<StoredPoint> points(int32_t levelID, double from, double toExclusive) const;

  std::optional<ControlResultState> controlResult(int32_t resultID) const;
  // Answers the rows changed.
  int setUsedForQC(int32_t resultID, bool used) const;

  // Stored comments in list order: (id, text).
  std::vector<std::pair<int32_t, QString>> comments() const;
  bool commentExists(int32_t commentID) const;
  // The comment's stored text; nothing when it is not stored.
  std::optional<QString> commentText(int32_t commentID) const;
  // The comment the control result carries as stored (0: none, or no such control result).
  int32_t commentOf(int32_t resultID) const;
  // At the end of the list; answers the new id.
  int32_t addComment(const QString& text) const;
  int editComment(int32_t commentID, const QString& text) const;
  // Clears the comment of every result that carries it, then deletes it; answers the comments deleted.
  int removeComment(int32_t commentID) const;
  int assignComment(int32_t resultID, int32_t commentID) const;
  // Gives every stored comment its place in that order (1, 2, ...).
  void setCommentOrder(const std::vector<int32_t>& commentIDs) const;

  platform::db::Connection& connection() const { return *m_connection; }

 private:
  std::shared_ptr<platform::db::Connection> m_connection;
};

}  // namespace trendscope
