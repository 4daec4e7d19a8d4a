#pragma once
// What a recordset must know of one query before it reads a row: the text it runs (the query with
// the key of each table it reads appended to its select list), its result columns, the table and
// column each comes from (per appearance of a table in the FROM clause), each table's key and the
// table a delete removes rows from. Working this out (translation, parsing, column origins, schema
// facts) costs more than running a small query, so it is done once per query text and kind of
// cursor on a connection and kept there (Connection::plan) until its schema changes.
//
// A plan also learns which columns the walks over it read: a later open of the same text copies
// only those (and what the recordset itself needs: keys, expressions); a column nobody read yet is
// read from its table when first asked, and from then on copied too. What is learnt is shared with the
// other connections to the file (LearnedColumns), whose plans of the text start from it.
#include "platform/db/connection.h"
#include "platform/db/queryshape.h"
#include "platform/db/rowstore.h"

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::db {

class QueryPlan {
 public:
  struct Column {
    QString name;
    int table = -1;  // index into tables; -1 for expressions
    QString originColumn;
    int originIndex = -1;  // of the origin column in its table (TableInfo::columns)
    int originId = -1;   // the same number for every result column showing one column of its table
    bool isKey = false;  // the origin is the table's key column (its rowid)
  };
  // One appearance of a table in the FROM clause.
  struct TablePart {
    std::shared_ptr<const TableInfo> info;
    QString alias;          // the name the query knows this appearance by
    bool optional = false;  // on the outer side of a LEFT JOIN
    // Result columns of a declared key that is not the rowid: a row whose key changed is another row.
    std::vector<int> identityColumns;
    std::vector<int> columns;  // result columns that come from this table
    bool showsAColumnTwice = false;  // two of them show one column of the table
    QString columnList;        // their origin columns, quoted, in that order
    QString rereadSql;         // reads them again by rowid (?1)
    int rowidColumn = -1;      // the result column its rowid is read from when the rows are read
  };

  // The plan of old-dialect text, kept on the connection, and its statement ready to run (the one
  // prepared to work the plan out, or a kept one). `withKeys`: the rows are to be known by their
  // keys (keyset and dynamic cursors, writable recordsets).
  struct Prepared {
    std::shared_ptr<const QueryPlan> plan;
    Connection::Lease statement;
    // The statement shows only the columns an open copies (copiedColumns(), in that order) and then
    // each table's key: see keptColumnsSql.
    bool keptColumnsOnly = false;
  };
  // `keptColumnsOnly`: the caller copies only the columns walks read (keyset and dynamic cursors) and
  // may be given the statement reading only those.
  static Prepared prepare(Connection& connection, const QString& sql, bool withKeys, bool keptColumnsOnly = false);
  // The same for a text whose hash the caller keeps.
  static Prepared prepare(Connection& connection, const HashedText& key, bool withKeys, bool keptColumnsOnly = false);
  // The schema version the plan was worked out under: a statement of kept columns only is known to
  // match the plan only while the schema still has it (the engine prepares statements again on its
  // own for other reasons too, such as a value bound to LIKE).
  int64_t schemaVersion() const { return m_schemaVersion; }
  // The plan of no query (a closed recordset): no columns, no tables.
  static const std::shared_ptr<const QueryPlan>& none();

  const QString& runSql() const { return m_runSql.text; }
  // Result columns shown to the caller (the keys read after them not counted).
  int columnCount() const { return static_cast<int>(columns.size()); }
  // All result columns of the statement, keys included: when the engine prepared the text again after
  // a schema change made elsewhere (it does so when the statement runs), another count tells the plan
  // is out of date.
  int statementColumns() const { return m_statementColumns; }
  // The plan still describes what the engine prepared: the same number of result columns and the same
  // shown names in the same places (a column renamed, or a table rebuilt with its columns in another
  // order, keeps the count).
  bool describes(const Statement& run) const;

  // The columns an open of rows known by key copies, ascending; nullptr: all of them.
  const std::vector<int>* copiedColumns() const { return m_learning ? nullptr : &m_copied; }
  // The same as the layout of the store an open fills; null: all of them. Made once for as long as
  // the columns stay the same.
  std::shared_ptr<const RowStore::Layout> copiedLayout() const;
  // A walk read the column: later opens copy it.
  void noteRead(int column) const {
    if (!m_isCopied[static_cast<size_t>(column)]) learnRead(column);
  }
  // Called when an open has read its rows: from the next open on, only the columns read are copied.
  void noteOpened() const;
  // A first open, nothing learnt on any connection to the file: instead of copying every column of
  // every row while it watches what is read, it may read the keys and what it must copy alone (the
  // narrowed text) and learn the columns read on the first rows walked. True when learning ended so;
  // keepLearning() takes it back where the narrowed text is not to be run after all.
  bool learnFromFirstRows(Connection& connection) const;
  void keepLearning() const { m_learning = true; }

  // How many rows the last open read, and the bytes of their texts: room made at once for the next.
  struct Size {
    int rows = 0;
    size_t bytes = 0;
  };
  Size lastSize() const { return m_lastSize; }
  void noteSize(Size size) const;

  // The text of one of a recordset's writes, built the first time its key is used; it stays where it
  // is for as long as the plan lives.
  template <typename Build>
  const HashedText& writeText(const std::vector<int>& key, Build&& build) const {
    auto found = m_writeTexts.find(key);
    if (found == m_writeTexts.end()) found = m_writeTexts.emplace(key, HashedText(build())).first;
    return found->second;
  }

  // The first result column of that name without regard to case ("Table.Column" names a column by its
  // origin); -1 when there is none.
  int columnIndex(const QString& name) const;

  std::vector<Column> columns;
  std::vector<TablePart> tables;
  bool tracked = false;  // rows carry the rowid of each table part
  int ownTable = -1;     // the table part a delete removes rows from
  QHash<QString, int> byName;  // names in lower case

 private:
  // The text reading only the columns opens copy, each by its table and column, followed by the key
  // of every table; nullptr where that cannot be told apart from the query as written: a select list
  // that is not made of whole tables ("*", "X.*"; only then no name or number in the rest of the text
  // can mean one of its items), an ORDER BY (which may name a result column by its number), a copied
  // column that is an expression, or while the plan still learns what is read.
  const HashedText* keptColumnsSql() const;

  static std::shared_ptr<QueryPlan> build(Connection& connection, const QString& translated, bool withKeys,
                                          std::optional<Connection::Lease>& run, bool appendEveryKey = false);
  void markCopied(int column) const;
  void learnRead(int column) const;
  // Starts from what walks on other connections to the file learnt; true when there was something.
  bool takeLearned();
  void analyse(const QueryShape* query, const std::vector<int>& partOfSource, const Statement& run, int n);
  // A name a column is known by (case aside): the first column of it in SELECT order keeps it.
  void addName(const QString& name, int column);

  HashedText m_runSql;
  QHash<QString, int> m_bySpelling;  // the names of byName as spelled by the query and schema
  // For keptColumnsSql: whether the query allows it, its text from FROM on, the schema version the plan
  // was worked out under (read before), and the text as last built (for that many copied columns).
  mutable bool m_keptColumnsAllowed = false;
  QString m_fromOn;
  int64_t m_schemaVersion = -1;
  mutable HashedText m_keptColumnsSql;
  mutable size_t m_keptColumnsSqlFor = 0;
  int m_statementColumns = 0;
  std::vector<QByteArray> m_shownNames;  // the engine's names of the shown columns, as it gives them (UTF-8)
  // Learnt from the walks: what an open copies.
  mutable bool m_learning = true;  // the first open copies everything and watches what is read
  mutable std::vector<bool> m_isCopied;
  mutable std::vector<int> m_copied;
  mutable std::shared_ptr<const RowStore::Layout> m_copiedLayout;  // of m_copied; null until asked
  QString m_learnedKey;  // where the learning is shared (LearnedColumns::key); empty: nowhere
  mutable std::map<std::vector<int>, HashedText> m_writeTexts;
  mutable Size m_lastSize;
};

}  // namespace platform::db
