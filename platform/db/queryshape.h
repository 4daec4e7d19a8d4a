#pragma once
// What the text of a plain SELECT (engine dialect) says about where its result columns come from:
// the items of its select list, the tables of its FROM clause with the alias each is known by, which
// of them stand on the outer side of a LEFT JOIN, and the column equalities that join them. The
// engine tells a result column's table but not which appearance of that table (a table joined with
// itself); the recordset maps each column to its appearance with this.
#include <QString>
#include <optional>
#include <vector>

namespace platform::db {

class QueryShape {
 public:
  // One entry of the FROM clause.
  struct Source {
    QString table;  // as written; empty for a sub-query or a table-valued function
    QString alias;  // the name the query knows it by (the table's own name when it has no alias)
    bool optional = false;  // on the outer side of a LEFT JOIN: its columns may all be Null
  };
  // One entry of the select list.
  struct Item {
    bool star = false;  // "*" or "X.*"
    QString qualifier;  // X of "X.*" or "X.column"; empty for "*", a bare column or an expression
    bool column = false;  // a column as it stands ("X.column" or a bare one, perhaps named anew)
  };
  // "a.x = b.y", written with both sides qualified.
  struct Equality {
    QString leftQualifier, leftColumn, rightQualifier, rightColumn;
  };

  // Nothing for text that is no plain SELECT over tables (DISTINCT, grouping, compounds, right or
  // full joins): the rows of those are no rows of their tables.
  static std::optional<QueryShape> parse(const QString& sql);

  int fromPosition() const { return m_fromPosition; }
  // An ORDER BY, or a LIMIT or OFFSET, of the query itself (not of a sub-query).
  bool ordered() const { return m_ordered; }
  bool limited() const { return m_limited; }
  const std::vector<Item>& items() const { return m_items; }
  const std::vector<Source>& sources() const { return m_sources; }
  const std::vector<Equality>& equalities() const { return m_equalities; }
  // The source known by that name (its alias, compared without regard to case); -1 when none.
  int sourceByName(const QString& name) const;

 private:
  int m_fromPosition = -1;
  bool m_ordered = false;
  bool m_limited = false;
  std::vector<Item> m_items;
  std::vector<Source> m_sources;
  std::vector<Equality> m_equalities;
};

}  // namespace platform::db
