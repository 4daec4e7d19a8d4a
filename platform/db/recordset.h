#pragma once
// A recordset over one query of a Connection, with the behaviour the data layer's callers rely on:
// - Row membership is fixed when the recordset is opened (or re-queried); each row of each table is
//   known by its key (for a table without an INTEGER key, by its rowid, and where it declares another
//   key, that key must still be the one read). With a keyset (or dynamic) cursor a row's values are
//   read again when the recordset moves onto it, but only when the database changed since the row was
//   read (the engine's data version, the connection's own changes); rows deleted meanwhile, or whose
//   key now names another row, are passed over. A static cursor keeps what it read.
// - Each result column belongs to one appearance of its table in the FROM clause (by alias, so a table
//   joined with itself is two tables here). Writes go to the tables the changed columns come from, one
//   statement per table, each naming only the columns that were given a value; a save touching
//   several tables is one atomic unit. A save checks that the columns it writes still hold what the
//   recordset read; otherwise it fails with DbError::RowNotFound ("changed since it was last read")
//   and writes nothing. Afterwards the saved row is read again, so that what defaults and triggers did
//   shows too.
// - A delete removes the row of the recordset's own table only: the table whose key no join condition
//   points to (Results in a join of results with their samples and kits), the first such in the FROM
//   clause; never the rows it was joined with.
// - A new row of an AUTOINCREMENT table gets its key as soon as the first column of that table is
//   given a value (the key is taken from the table's sequence at once and never handed out again), so
//   the key can be read before the row is saved, as callers that link rows to it need.
// - Moving off a row with pending changes saves it first; a read-only lock refuses every write;
//   closing with pending changes is refused.
// Errors are platform::Error (see DbError); a failed Open or Requery leaves the previous rows in place.
#include "platform/db/connection.h"
#include "platform/db/findcriterion.h"
#include "platform/db/growingarray.h"
#include "platform/db/keyruns.h"
#include "platform/db/queryplan.h"
#include "platform/db/recordsetlistener.h"
#include "platform/db/rowstore.h"
#include "platform/db/statement.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

namespace platform::db {

// Numbered as the runtime numbers them, so member tables can keep their numbers.
enum class CursorType : int { ForwardOnly = 0, Keyset = 1, Dynamic = 2, Static = 3 };
enum class LockType : int { ReadOnly = 1, Pessimistic = 2, Optimistic = 3, BatchOptimistic = 4 };
enum class EditMode { None, InProgress, Add };

class Recordset {
 public:
  explicit Recordset(std::shared_ptr<Connection> connection);
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Old-dialect text with positional parameters (? or :Name, bound in order of first appearance).
  void Open(const QString& sql, CursorType cursor = CursorType::Keyset, LockType lock = LockType::ReadOnly,
            const QVariantList& parameters = {});
  // The same for a text whose hash the caller keeps (it opens the same texts over and over).
  void Open(const HashedText& sql, CursorType cursor = CursorType::Keyset, LockType lock = LockType::ReadOnly,
            const QVariantList& parameters = {});
  // Runs the same text again; the first row becomes current.
  void Requery();
  void Close();
  bool isOpen() const { return m_open; }

  const QString& source() const { return m_sql.text; }
  CursorType cursorType() const { return m_cursor; }
  LockType lockType() const { return m_lock; }
  const std::shared_ptr<Connection>& connection() const { return m_connection; }

  bool IsBOF() const;
  bool IsEOF() const;
  // On a row that is there (not before the first, after the last, or deleted), or adding one.
  bool hasCurrentRow() const;
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  // Move(0) saves the pending changes of the current row and stays on it.
  void Move(int rows);
  // Searches forward from the current row (included) for the first row meeting a one-comparison
  // criterion ("Tests_ID = 5", "Ctl_Name = 'A''B'", "Res_TimeAnalyzed >= #2024-01-01#"); true when
  // found (it is then current), else the recordset stands after its last row.
  bool Find(const QString& criterion);
  // The same search from the first row, as MoveFirst followed by Find, but the listeners are told only
  // of the row it ends on. Raises DbError::NoCurrentRecord when there is no row, as MoveFirst does.
  bool FindFirst(const QString& criterion);
  // The rows of the keyset that are still there.
  int RecordCount() const;

  void AddNew();
  void Update();
  void CancelUpdate();
  // The listeners hand in what they changed on the current row, where it stays pending until the row
  // is saved (Update, or a move off it) or the changes are dropped (CancelUpdate): a caller whose
  // steps each change a few columns of one row writes the row once. A new row is saved as Update does.
  void holdChanges();
  // The listeners show the current row again with what is pending on it; what they had not handed in
  // is dropped, as after a move.
  void showAgain();
  // Changes handed in and not yet saved on the current (existing) row.
  bool hasHeldChanges() const { return m_editMode == EditMode::InProgress && !m_changed.empty(); }
  // Deletes the current row (of the own table only); the recordset stays on it until it moves: BOF and
  // EOF stay false, its fields refuse with DbError::DeletedRow, and MoveNext/MovePrevious go on to the
  // neighbouring row, or to EOF/BOF when there is none, so `while (!EOF) { Delete(); MoveNext(); }`
  // ends cleanly on the last row. A row that is no longer in the database fails with RowNotFound.
  void Delete();
  // The table a delete removes rows from; empty when the recordset cannot be written.
  QString ownTable() const;
  EditMode editMode() const { return m_editMode; }

  int fieldCount() const;
  QStringList fieldNames() const;
  QString fieldName(int column) const;
  // Case-insensitive, first column of that name in SELECT order; "Table.Column" names a column by its
  // origin. -1 when there is none.
  int fieldIndex(const QString& name) const;
  // What fixes the columns, their names and positions: two recordsets with the same layout have the
  // same columns at the same positions (the same query text on an unchanged schema).
  std::shared_ptr<const void> columnLayout() const { return m_data.plan; }
  QVariant value(int column) const;
  QVariant value(const QString& name) const;
  // The column's value when it is a number or Null as read on a row that is there with nothing
  // pending (what value() would give, without a variant); false: ask value().
  // Asked for every bound field at every move: kept inline.
  bool numberValue(int column, bool& null, double& number) const {
    if (!plainRead(column)) return false;
    return m_data.values.number(m_position, column, null, number);
  }
  // The current row for reading the numbers of many columns in turn (the bindings at each move): each
  // gives what numberValue would, the row's checks made once; on a row with changes not yet saved, a
  // column that was not changed gives its stored number and a changed one answers false. Valid until
  // anything but such reads happens; empty where numberValue answers false for every column.
  class PlainRow {
   public:
    explicit operator bool() const { return m_plan != nullptr; }
    bool number(int column, bool& null, double& number) const {
      if (column < 0 || column >= m_columns) return false;
      if (m_changed)
        for (const auto& entry : *m_changed)
          if (entry.first == column) return false;
      m_plan->noteRead(column);
      return m_row->number(column, null, number);
    }

   private:
    friend class Recordset;
    PlainRow() = default;
    PlainRow(const QueryPlan* plan, int columns, RowStore::RowView row,
             const std::vector<std::pair<int, QVariant>>* changed)
        : m_plan(plan), m_columns(columns), m_row(row), m_changed(changed) {}
    const QueryPlan* m_plan = nullptr;
    int m_columns = 0;
    std::optional<RowStore::RowView> m_row;
    const std::vector<std::pair<int, QVariant>>* m_changed = nullptr;  // null: nothing pending
  };
  PlainRow plainRow() const {
    if (m_editMode == EditMode::Add || !m_open || m_position < 0 || m_position >= m_data.rowCount ||
        m_data.isDeleted(m_position))
      return {};
    return PlainRow(m_data.plan.get(), m_data.values.columnCount(), m_data.values.view(m_position),
                    m_editMode == EditMode::InProgress ? &m_changed : nullptr);
  }
  // The same for a column holding a text (what value().toString() would give); false: ask value().
  bool textValue(int column, QString& text) const {
    if (!plainRead(column)) return false;
    return m_data.values.text(m_position, column, text);
  }
  void setValue(int column, const QVariant& value);
  void setValue(const QString& name, const QVariant& value);
  bool isFieldUpdatable(int column) const;

  void addListener(IRecordsetListener* listener);
  void removeListener(IRecordsetListener* listener);

 private:
  using Column = QueryPlan::Column;
  using TablePart = QueryPlan::TablePart;
  // Everything an Open builds; swapped in whole so that a failed Open changes nothing.
  struct Snapshot {
    std::shared_ptr<const QueryPlan> plan = QueryPlan::none();
    int rowCount = 0;
    RowStore values;                    // rowCount x columns; columns not copied are read when asked
    GrowingArray<int64_t> rowids;       // rowCount x tables (0: no row of that table)
    // When each row was read: all at `readAt` until one is read again (a walk of a database nobody
    // changes then costs no memory per row for it).
    ChangeStamp readAt;
    std::vector<ChangeStamp> stamps;
    // The rows found gone; no memory for it while none is.
    std::vector<bool> deleted;
    int deletedCount = 0;
    // A first open that read the keys alone (QueryPlan::learnFromFirstRows): the columns the walk
    // reads on its first rows are filled in for every row at its first move on (fillLearntColumns).
    bool keysFirst = false;
    bool isDeleted(int row) const { return deletedCount > 0 && deleted[static_cast<size_t>(row)]; }
    // Statements of this recordset's writes and re-reads, taken from the connection's cache on first
    // use and given back when the rows go. A write is known by its text as the plan keeps it (one
    // text for each table, kind of write and the columns it names); a recordset uses a few at most.
    std::vector<std::pair<const HashedText*, Connection::Lease>> writes;
    // The write asked for last and its key: a walk that saves row after row asks for the same one.
    std::vector<int> lastWriteKey;
    Statement* lastWrite = nullptr;
    std::vector<std::optional<Connection::Lease>> rereads;  // per table part
  };

  const QueryPlan& plan() const { return *m_data.plan; }
  // A column of a row that is there, nothing pending: the stored value is what the caller sees.
  bool plainRead(int column) const {
    if (!plainRowNow() || column < 0 || column >= m_data.values.columnCount()) return false;
    m_data.plan->noteRead(column);
    return true;
  }
  bool plainRowNow() const {
    return m_editMode == EditMode::None && m_open && m_position >= 0 && m_position < m_data.rowCount &&
           !m_data.isDeleted(m_position);
  }
  // `sameKeysAs`: the rows must come with these keys, in this order; the snapshot keeps no keys
  // then, and its rowCount is -1 where they did not.
  Snapshot load(const HashedText& sql, CursorType cursor, LockType lock, const QVariantList& parameters,
                bool planRenewed = false, const GrowingArray<int64_t>* sameKeysAs = nullptr);
  void requireOpen() const;
  void requireCurrentRow() const;
  // Still standing on a row that is gone (deleted here, or found gone when read again after a save).
  bool onDeletedRow() const;
  void requireFieldAccess() const;
  void requireUpdatable() const;
  bool rereadsRows() const;
  bool hasLiveRows() const;
  // hasLiveRows, and for a recordset that reads its rows again, whether a row seen deleted is back (a
  // rollback may have brought it back): looked at only when every row seems gone.
  bool liveRowsNow();
  // A recordset holding only rows it added lets go of them as it saves the next: their keys alone
  // stay (m_leftRows), before the rows it holds, and a move that may reach them brings them back as
  // rows whose values are read again when a move comes to them. A member that only writes keeps the
  // row it saved last.
  void letGoOfAddedRows();
  void bringBackLeftRows();
  int leftRowCount() const { return static_cast<int>(m_leftRows.rowCount()); }
  // From `from` in direction `step`, the first row still there (re-read when stale); -1 or rowCount.
  int seekLive(int from, int step);
  bool refreshRow(int row, const ChangeStamp& now);
  void rereadRow(int row);
  // Reads one table's columns of the row again; false when that table's row is gone.
  bool rereadPart(int row, size_t table);
  // The statement reading a table part again by rowid found the row the keyset holds (its declared key unchanged).
  bool isSameRow(int row, const TablePart& part, sqlite3_stmt* reread) const;
  // A write statement from the connection's cache; `text` builds its text the first time the plan
  // is asked for the key.
  template <typename BuildText>
  Statement& writeStatement(const std::vector<int>& key, BuildText&& text) {
    if (m_data.lastWrite && m_data.lastWriteKey == key) return *m_data.lastWrite;
    // Handed on by reference: a builder this small is kept inside the std::function, not allocated.
    const auto build = [&text] { return text(); };
    const HashedText& sql = plan().writeText(key, build);
    Statement* found = nullptr;
    for (auto& [kept, statement] : m_data.writes)
      if (kept == &sql) found = &*statement;
    if (!found) {
      m_data.writes.emplace_back(&sql, m_connection->prepareCached(sql));
      found = &*m_data.writes.back().second;
    }
    m_data.lastWriteKey = key;
    m_data.lastWrite = found;
    return *found;
  }
  Statement& rereadStatement(size_t table);
  // Runs a write of one row; answers how many rows the database changed with it, a trigger's
  // writes included.
  int64_t runRowWrite(Statement& write);
  void setDeleted(int row, bool deleted);
  void leaveRow();
  void saveCurrent();
  void insertNewRow();
  void updateExistingRow();
  void giveNewRowKey(int table);
  int64_t reserveKey(const TableInfo& table);
  void resetEdit();
  const QVariant* changedValue(int column) const;
  void arrive();  // tells the listeners about the (new) current row
  // The value as read; a column this open did not copy is read now (a row found gone reads Null).
  QVariant storedValue(int row, int column) const;
  // Reads the row's columns that the open did not copy (the others stay as read); a row found gone
  // is marked deleted.
  void completeRow(int row);
  void holdWholeRow();
  void fillLearntColumns();
  std::optional<QVariant> readOnce(int row, int column);
  bool isStale(int row, const ChangeStamp& now) const;
  // One save's run as the engine reported it.
  struct SaveRun {
    ChangeStamp before;     // the connection's stamp before the save's first statement
    int64_t changesBefore;  // the engine's total change count then
    size_t statements;      // the save's own statements, one row each
    bool wasCurrent;        // the row held what the database held when the save began
    const Connection::ChangedRows* changed;                          // what the engine reported meanwhile
    const std::vector<std::pair<const TableInfo*, int64_t>>* written;  // the rows the save wrote
  };
  // Notes the save as this connection's own writes where the engine's report allows it (see
  // SaveDecision), so that the rows read before it stay current; gives the tables its triggers wrote
  // whole, the stamp once it ran, and whether the row holds what was written without a read.
  bool accountSave(const SaveRun& run, std::vector<QString>& wholeTables, ChangeStamp& after);
  void setStamp(int row, const ChangeStamp& stamp);
  // Runs the writes as one unit when there is more than one statement; one statement is one already.
  template <typename Work>
  void writeAtomically(size_t statements, Work&& work) {
    if (statements > 1)
      m_connection->runAtomically(work);
    else
      work();  // called in place: a save of one statement wraps nothing around it
  }
  // The parsed criterion, from the few kept: callers search with a handful of texts over and over.
  const FindCriterion& criterionOf(const QString& criterion);
  bool findFrom(const FindCriterion& criterion, int column, int first);
  int columnOrThrow(const QString& name) const;
  int columnOrThrow(int column) const;
  // A copy to go through while listeners may come and go; bound records are few, so it stays on the stack.
  using Listeners = QVarLengthArray<IRecordsetListener*, 8>;
  Listeners listenersSnapshot() const;
  bool isListening(IRecordsetListener* listener) const;

  std::shared_ptr<Connection> m_connection;
  bool m_open = false;
  HashedText m_sql;
  QVariantList m_parameters;
  CursorType m_cursor = CursorType::Keyset;
  LockType m_lock = LockType::ReadOnly;
  Snapshot m_data;
  KeyRuns m_leftRows;   // rows added and let go of: logically before the rows of m_data
  int m_addedRows = 0;  // the last rows of m_data, added by this recordset since the open
  int m_position = -1;  // -1 before the first row, rowCount after the last
  EditMode m_editMode = EditMode::None;
  int m_positionBeforeAdd = -1;
  std::vector<std::pair<int, QVariant>> m_changed;  // edited existing row: column and its new value
  std::vector<QVariant> m_newValues;  // the new row's values while adding
  std::vector<bool> m_newSet;         // the new row's columns that were given a value
  std::vector<int64_t> m_newKeys;     // per table: key taken for the new row (0: none yet)
  std::vector<int> m_newTableOrder;   // tables of the new row in the order they were first given a value
  // Few: a recordset is shown by one bound record or none, so they are kept without allocating.
  QVarLengthArray<IRecordsetListener*, 4> m_listeners;
  std::vector<std::pair<QString, FindCriterion>> m_criteria;  // newest last
  // Columns of the row stood on read by key before the fill (readOnce, read-only), until the next move.
  mutable std::vector<std::pair<int, QVariant>> m_readOnce;
};

}  // namespace platform::db
