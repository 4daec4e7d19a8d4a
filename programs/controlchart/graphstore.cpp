/*
 * Reads and writes the QC graph's tables on one connection, with each SQL text fixed and chosen
 * values bound as parameters. Reads go through eachRow, which takes a cached prepared statement,
 * binds the values and hands each row to a lambda that fills a dictionary, struct or list. Writes
 * go through Execute, and removeComment groups its two statements under runAtomically. Numbered
 * parameters (?1, ?2 ...) take the values in the order of the list passed with them.
 */
#include "programs/controlchart/graphstore.h"

#include "globals/varenluxglobals.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/rowfields.h"
#include "platform/db/statement.h"

#include <QVariantList>
#include <algorithm>

namespace trendscope {

using platform::VariantConvert;
using platform::db::Connection;
using platform::db::HashedText;
using platform::db::RowFields;
using platform::db::Statement;

namespace {

// Runs a read and hands each row to the caller.
template <typename OnRow>
void eachRow(Connection& connection, const HashedText& sql, const QVariantList& parameters, OnRow&& onRow) {
  // The lease is kept until the loop ends, so the statement stays bound while all its rows are
  // stepped.
  Connection::Lease statement = connection.prepareCached(sql);
  statement->bindAll(parameters);
  while (statement->step()) onRow(*statement);
}

GraphDictionary dictionaryOf(Connection& connection, const HashedText& sql, const QVariantList& parameters) {
  GraphDictionary dictionary;
  eachRow(connection, sql, parameters, [&](const Statement& row) {
    const int32_t id = RowFields::longOf(row, 0);
    // Only the first row for an id counts, so with a repeated id the text that comes earlier in
    // the query's order is kept.
    if (!dictionary.Exists(id)) dictionary.Add(id, RowFields::textOf(row, 1));
  });
  return dictionary;
}

}  // namespace

// The points of a range are the level's points dated in it: a point whose stamp lies outside the range
// is not in it, whatever the stamps of the points measured around it. The rows are read through the
// results' analysis time index, in its order (no sort); points() puts them in the order measured (by
// key). The level's term keeps its index out of the plan (unary +), which would read every point of the
// level's history for a month's chart; the status terms keep the status index out; the cross join reads
// the results first.
const char* const GraphStore::kPointsQuery =
    "SELECT r.Res_ID, r.Res_CalcAnswer, r.Res_TimeAnalyzed, c.CLR_UsedForQC, q.QCCom_ID, q.QCCom_Text, "
    "k.Kits_LotNum, r.Res_ReagentLot, r.Res_UserID, a.AdjHist_ID, a.AdjHist_CalibrationDate, "
    "a.AdjHist_CalibrationStatus, m.RM_AnalyzedUTC "
    "FROM Results AS r CROSS JOIN ControlLevelResults AS c ON c.CLR_ResultsID = r.Res_ID "
    "LEFT JOIN ResultMoments AS m ON m.RM_ResultsID = r.Res_ID "
    "LEFT JOIN Kits AS k ON k.Kits_ID = r.Res_KitsID "
    "LEFT JOIN AdjustmentHistories AS a ON a.AdjHist_ID = r.Res_AdjustmentHistoriesID "
    "LEFT JOIN QCComments AS q ON q.QCCom_ID = c.CLR_CommentID "
    "WHERE +c.CLR_LevelsID = ?1 AND +r.Res_Status >= ?4 AND +r.Res_Status < ?5 AND r.Res_CalcAnswer <> -999 AND "
    "r.Res_TimeAnalyzed >= ?2 AND r.Res_TimeAnalyzed < ?3 "
    "ORDER BY r.Res_TimeAnalyzed, r.Res_ID";

GraphStore::GraphStore(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}

GraphSettings GraphStore::settings() const {
  static const HashedText sql(QStringLiteral(
      "SELECT IC_DateFormat, IC_TimeFormat, IC_DecimalFormat, IC_Language, IC_SerialNum, IC_CompName "
      "FROM VarenluxConfiguration ORDER BY rowid LIMIT 1"));
  GraphSettings settings;
  // Only the first configuration row is read (ORDER BY rowid LIMIT 1); with no row at all, the
  // settings keep their defaults.
  eachRow(*m_connection, sql, {}, [&](const Statement& row) {
    // A format outside the known ones reads as the first, as the value formatter takes it.
    const auto format = [](int32_t value, int32_t highest) { return value >= 1 && value <= highest ? value : 1; };
    // For example, a stored date format of 0 or 4 reads as 1, and a time format of 3 reads as 1.
    // The language is taken as stored, unchecked.
    settings.dateFormat = format(RowFields::longOf(row, 0), 3);
    settings.timeFormat = format(RowFields::longOf(row, 1), 2);
    settings.decimalFormat = format(RowFields::longOf(row, 2), 2);
    settings.language = RowFields::longOf(row, 3);
    settings.serialNumber = RowFields::textOf(row, 4);
    settings.labName = RowFields::textOf(row, 5);
  });
  return settings;
}

GraphDictionary GraphStore::testNames() const {
  // Ties in name are ordered by id, so repeated names keep a fixed order.
  static const HashedText sql(QStringLiteral("SELECT Tests_ID, Tests_Name FROM Tests ORDER BY Tests_Name, Tests_ID"));
  return dictionaryOf(*m_connection, sql, {});
}

GraphDictionary GraphStore::controlNames(int32_t testID) const {
  static const HashedText sql(QStringLiteral(
      "SELECT DISTINCT Controls.Ctl_Name FROM TestsControls INNER JOIN Controls ON Controls.Ctl_ID = "
      "TestsControls.TstCtl_ControlsID WHERE TestsControls.TstCtl_TestsID = ?1 AND Controls.Ctl_Name IS NOT NULL "
      "ORDER BY Controls.Ctl_Name"));
  GraphDictionary names;
  int32_t position = 0;
  // The ids are positions in name order, not stored ids: with names A and B, B is 2, and adding a
  // name that sorts before B moves B to 3. NULL names are skipped, and DISTINCT folds controls
  // sharing a name into one entry.
  eachRow(*m_connection, sql, {testID}, [&](const Statement& row) { names.Add(++position, RowFields::textOf(row, 0)); });
  return names;
}

GraphDictionary GraphStore::lots(int32_t testID, const QString& controlName) const {
  static const HashedText sql(QStringLiteral(
      "SELECT Controls.Ctl_ID, Controls.Ctl_LotNum FROM TestsControls INNER JOIN Controls ON Controls.Ctl_ID = "
      "TestsControls.TstCtl_ControlsID WHERE TestsControls.TstCtl_TestsID = ?1 AND Controls.Ctl_Name = ?2 "
      "ORDER BY Controls.Ctl_ID"));
  // Gives one entry per control record of that name, keyed by the control's id and shown by its
  // lot number; levels() takes that id as its control.
  return dictionaryOf(*m_connection, sql, {testID, controlName});
}

GraphDictionary GraphStore::levels(int32_t testID, int32_t controlID) const {
  static const HashedText sql(QStringLiteral(
      "SELECT Levels.Lev_ID, Levels.Lev_Level FROM Levels INNER JOIN TestsControls ON TestsControls.TstCtl_ID = "
      "Levels.Lev_TestsControlsID WHERE TestsControls.TstCtl_TestsID = ?1 AND TestsControls.TstCtl_ControlsID = ?2 "
      "ORDER BY Levels.Lev_Level, Levels.Lev_ID"));
  // Lists the levels of the one test and control pairing, ordered by level number with the id
  // breaking ties.
  return dictionaryOf(*m_connection, sql, {testID, controlID});
}

LevelTargets GraphStore::targets(int32_t levelID) const {
  static const HashedText sql(QStringLiteral(
      "SELECT Levels.Lev_Mean, Levels.Lev_SD, Levels.Lev_HighLimit, Levels.Lev_LowLimit, Tests.Tests_SigDigits, "
      "Tests.Tests_DefUnits FROM (Levels INNER JOIN TestsControls ON TestsControls.TstCtl_ID = "
      "Levels.Lev_TestsControlsID) LEFT JOIN Tests ON Tests.Tests_ID = TestsControls.TstCtl_TestsID "
      "WHERE Levels.Lev_ID = ?1"));
  LevelTargets targets;
  eachRow(*m_connection, sql, {levelID}, [&](const Statement& row) {
    // found marks that the level row exists; with no row the targets keep their defaults and found
    // stays false. The LEFT JOIN keeps the level when its test row is gone, with the test's
    // columns null.
    targets.found = true;
    targets.mean = RowFields::doubleOf(row, 0);
    targets.sd = RowFields::doubleOf(row, 1);
    targets.highLimit = RowFields::doubleOf(row, 2);
    targets.lowLimit = RowFields::doubleOf(row, 3);
    targets.sigDigits = RowFields::longOf(row, 4);
    targets.units = RowFields::textOf(row, 5).trimmed();
  });
  return targets;
}

std::vector<StoredPoint> GraphStore::points(int32_t levelID, double from, double toExclusive) const {
  // Built once from kPointsQuery and kept for every later call.
  static const HashedText sql(QString::fromLatin1(kPointsQuery));
  std::vector<StoredPoint> points;
  // The values bind to ?1 through ?5 in this order. The status must be at least the first finished
  // status and below the first status without dose, and the time must lie in [from, toExclusive).
  eachRow(*m_connection, sql,
          {levelID, from, toExclusive, globals::kFirstFinishedStatus, globals::kFirstStatusWithoutDose},
          [&](const Statement& row) {
            StoredPoint point;
            point.resultID = RowFields::longOf(row, 0);
            point.value = RowFields::doubleOf(row, 1);
            point.timeAnalyzed = RowFields::doubleOf(row, 2);
            point.usedForQC = RowFields::booleanOf(row, 3);
            point.commentID = RowFields::longOf(row, 4);
            point.commentText = RowFields::textOf(row, 5);
            point.kitLot = RowFields::integerOf(row, 6);
            point.reagentLot = RowFields::integerOf(row, 7);
            point.operatorID = RowFields::textOf(row, 8);
            // The LEFT JOIN leaves the adjustment id null when the result has no adjustment, so a
            // null id means none.
            point.hasAdjustment = !RowFields::isNull(row, 9);
            point.adjustmentDate = RowFields::doubleOf(row, 10);
            point.adjustmentStatus = RowFields::integerOf(row, 11);
            // Left at its default when the result has no moment row.
            if (!RowFields::isNull(row, 12)) point.analyzedUtc = row.value(12).toLongLong();
            points.push_back(std::move(point));
          });
  // Reorders the rows from analysis-time order to result-id order, the order measured.
  std::sort(points.begin(), points.end(),
            [](const StoredPoint& a, const StoredPoint& b) { return a.resultID < b.resultID; });
  return points;
}

std::optional<ControlResultState> GraphStore::controlResult(int32_t resultID) const {
  static const HashedText sql(QStringLiteral(
      "SELECT c.CLR_LevelsID, r.Res_CalcAnswer, c.CLR_UsedForQC, l.Lev_Mean, l.Lev_SD "
      "FROM ControlLevelResults AS c INNER JOIN Results AS r ON r.Res_ID = c.CLR_ResultsID "
      "LEFT JOIN Levels AS l ON l.Lev_ID = c.CLR_LevelsID WHERE c.CLR_ResultsID = ?1"));
  std::optional<ControlResultState> state;
  eachRow(*m_connection, sql, {resultID}, [&](const Statement& row) {
    // Only the first matching row is kept, and the result is nullopt when the id has no control
    // level result. Mean and SD come through a LEFT JOIN, so they may be null when the level row
    // is missing.
    if (state) return;
    state = ControlResultState{RowFields::longOf(row, 0), RowFields::doubleOf(row, 1), RowFields::booleanOf(row, 2), RowFields::doubleOf(row, 3), RowFields::doubleOf(row, 4)};
  });
  return state;
}

int GraphStore::setUsedForQC(int32_t resultID, bool used) const {
  // The flag is stored in the form that storedBoolean gives, and Execute's result for this update
  // is returned.
  return m_connection->Execute(QStringLiteral("UPDATE ControlLevelResults SET CLR_UsedForQC = ? WHERE CLR_ResultsID = ?"),
                               {VariantConvert::storedBoolean(used), resultID});
}

std::vector<std::pair<int32_t, QString>> GraphStore::comments() const {
  static const HashedText sql(
      QStringLiteral("SELECT QCCom_ID, QCCom_Text FROM QCComments ORDER BY QCCom_Order, QCCom_ID"));
  std::vector<std::pair<int32_t, QString>> comments;
  eachRow(*m_connection, sql, {}, [&](const Statement& row) { comments.emplace_back(RowFields::longOf(row, 0), RowFields::textOf(row, 1)); });
  return comments;
}

bool GraphStore::commentExists(int32_t commentID) const {
  static const HashedText sql(QStringLiteral("SELECT 1 FROM QCComments WHERE QCCom_ID = ?1"));
  bool found = false;
  // Any row at all makes the answer true.
  eachRow(*m_connection, sql, {commentID}, [&](const Statement&) { found = true; });
  return found;
}

std::optional<QString> GraphStore::commentText(int32_t commentID) const {
  static const HashedText sql(QStringLiteral("SELECT QCCom_Text FROM QCComments WHERE QCCom_ID = ?1"));
  std::optional<QString> text;
  // The optional tells a missing comment apart from one whose text is empty.
  eachRow(*m_connection, sql, {commentID}, [&](const Statement& row) { text = RowFields::textOf(row, 0); });
  return text;
}

int32_t GraphStore::commentOf(int32_t resultID) const {
  static const HashedText sql(QStringLiteral("SELECT CLR_CommentID FROM ControlLevelResults WHERE CLR_ResultsID = ?1"));
  int32_t comment = 0;
  // Stays 0 when the result has no row, the same value that removeComment writes for a result
  // whose comment was removed.
  eachRow(*m_connection, sql, {resultID}, [&](const Statement& row) { comment = RowFields::longOf(row, 0); });
  return comment;
}

int32_t GraphStore::addComment(const QString& text) const {
  // Text and order go in one statement: the new comment goes last at MAX + 1, or at 1 on an empty
  // table (COALESCE turns the NULL max into 0), and RETURNING gives its new id.
  return VariantConvert::toLong(m_connection->scalar(
      QStringLiteral("INSERT INTO QCComments (QCCom_Text, QCCom_Order) "
                     "SELECT ?, COALESCE(MAX(QCCom_Order), 0) + 1 FROM QCComments RETURNING QCCom_ID"),
      {text}));
}

int GraphStore::editComment(int32_t commentID, const QString& text) const {
  return m_connection->Execute(QStringLiteral("UPDATE QCComments SET QCCom_Text = ? WHERE QCCom_ID = ?"), {text, commentID});
}

int GraphStore::removeComment(int32_t commentID) const {
  int removed = 0;
  // Clearing the references and deleting the comment run as one unit, so the two happen together;
  // the references are cleared first so that no result is left pointing at the deleted row.
  m_connection->runAtomically([&] {
    m_connection->Execute(QStringLiteral("UPDATE ControlLevelResults SET CLR_CommentID = 0 WHERE CLR_CommentID = ?"),
                          {commentID});
    // Only the delete's Execute result is returned; the cleared references are not counted.
    removed = m_connection->Execute(QStringLiteral("DELETE FROM QCComments WHERE QCCom_ID = ?"), {commentID});
  });
  return removed;
}

int GraphStore::assignComment(int32_t resultID, int32_t commentID) const {
  // The comment id is written as given; 0 clears the point's comment, as removeComment does.
  return m_connection->Execute(QStringLiteral("UPDATE ControlLevelResults SET CLR_CommentID = ? WHERE CLR_ResultsID = ?"),
                               {commentID, resultID});
}

void GraphStore::setCommentOrder(const std::vector<int32_t>& commentIDs) const {
  int32_t position = 0;
  // Positions start at 1 in the list's order; for example, ids 7 and 3 get orders 1 and 2. Ids not
  // in the list keep their stored order.
  for (int32_t id : commentIDs)
    m_connection->Execute(QStringLiteral("UPDATE QCComments SET QCCom_Order = ? WHERE QCCom_ID = ?"), {++position, id});
}

}  // namespace trendscope
