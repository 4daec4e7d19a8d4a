#pragma once
// A database's SQL as the schema files keep it: the definitions (tables, indexes, views) first, then one
// block per stored query, each opened by a line "-- query: <name>". Comment lines inside a block are
// left out of the query's text, and a trailing semicolon is dropped, so the text is one statement. The
// placeholders of the conditions that DueConditions writes once are expanded first.
#include <QList>
#include <QString>

namespace schema {

class SqlScript {
 public:
  struct StoredQuery {
    QString name;
    QString sql;
  };

  // A block without a name or without SQL, or a name used twice, is refused (error 5).
  explicit SqlScript(const QString& text);

  const QString& definitions() const { return m_definitions; }
  const QList<StoredQuery>& storedQueries() const { return m_storedQueries; }

 private:
  void closeBlock(const QString& name, QStringList& lines);

  QString m_definitions;
  QList<StoredQuery> m_storedQueries;
};

}  // namespace schema
