#pragma once
// One prepared statement of the engine, finalised when the object goes. Values cross as QVariant:
// NULL is the variant holding nullptr, integers come back as int when they fit 32 bits, Booleans are
// bound as -1 and 0, dates (QDate, QDateTime) as day counts. The text is used as given: callers that
// take old-dialect text translate it first.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::db {

class Statement {
 public:
  // A value as it is handed to the engine: its storage class and contents.
  struct BoundValue {
    enum Kind : uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    int64_t integer = 0;
    double real = 0;
    QByteArray bytes;  // UTF-8 text, or blob
    static BoundValue ofInteger(int64_t value) {
      BoundValue bound;
      bound.kind = Integer;
      bound.integer = value;
      return bound;
    }
  };
  // How `bind` hands a variant to the engine; a value of no bindable type raises 13.
  static BoundValue boundValue(const QVariant& value);

  Statement(sqlite3* db, const QString& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  const QString& sql() const { return m_sql; }
  sqlite3_stmt* handle() const { return m_stmt; }

  int parameterCount() const;
  // Binds one value to the 1-based parameter position.
  void bind(int position, const QVariant& value);
  void bind(int position, const BoundValue& value);
  // Binds the values to positions 1..n; a count other than the statement's parameters is refused.
  void bindAll(const QVariantList& values);

  // True while a row is available; false when the statement is done. Engine failures raise.
  bool step();
  // Back to the start with every binding cleared, so the statement holds no lock or snapshot.
  void reset();
  // Back to the start, the bindings kept: for a statement whose every use binds all its parameters.
  void rewind();

  int columnCount() const;
  QVariant value(int column) const;
  // The column's value when it is a number or Null (what value() would give, without a variant);
  // false for a text or a blob: ask value().
  bool numberValue(int column, bool& null, double& number) const;
  // The column's text when it holds one (what value() would give); false otherwise: ask value().
  bool textValue(int column, QString& text) const;
  QString columnName(int column) const;
  // The table and column a result column comes from; empty for expressions and aggregates.
  QString originTable(int column) const;
  QString originColumn(int column) const;
  bool isReadOnly() const;

  static QVariant toVariant(sqlite3_stmt* stmt, int column);

  // A caller that checked what this statement shows against the schema (a version number) notes it;
  // the note holds while the engine runs the same program: it prepares a statement again, and counts
  // it, whenever the schema changed since (and for a few other reasons). Nothing when it does not hold.
  void noteCheckedAgainst(int64_t schemaVersion);
  std::optional<int64_t> checkedAgainst() const;

 private:
  int reprepared() const;

  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
  QString m_sql;
  int64_t m_checkedAgainst = -1;
  int m_checkedAtReprepare = -1;
};

}  // namespace platform::db
