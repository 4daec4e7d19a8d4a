#pragma once
// The demo databases with a DataWrapper on them, and one check that serves every bound class: a table
// of the class's properties, each with its column, a value to store there and what the property shows
// for it. Each property is checked against its own column alone (every other column neutral: 0 or an
// empty text), so a property bound to a neighbour's column is caught, and each setter is checked for
// whether it reaches its column, and only its column, when the row is saved.
#include "configuration/datawrapper.h"
#include "database/tests/strongboxtestdatabase.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace setupdesk::testing {

// A property's value as a plain variant: texts, Booleans, doubles, and every integer or enumeration
// as a 64-bit integer, so that a value read through any of them compares with the expected one.
template <typename T>
QVariant plain(const T& value) {
  if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool> || std::is_same_v<T, double>)
    return QVariant(value);
  else
    return QVariant(static_cast<qlonglong>(value));
}
template <typename T>
T typed(const QVariant& value) {
  if constexpr (std::is_same_v<T, QString>)
    return value.toString();
  else if constexpr (std::is_same_v<T, bool>)
    return value.toBool();
  else if constexpr (std::is_same_v<T, double>)
    return value.toDouble();
  else
    return static_cast<T>(value.toLongLong());
}

template <typename Record>
struct BoundProperty {
  QString property;
  QString column;
  QVariant stored;  // a value of the column, never 0 or empty
  QVariant shown;   // what the property shows for it
  bool writtenBack = false;
  bool key = false;  // the row's key: never neutralised, never stored through the property
  std::function<QVariant(const Record&)> get;
  std::function<void(Record&, const QVariant&)> set;
};

// {"Name", "column", stored, shown, writtenBack, key} with the getter and setter of Name.
#define VL_BOUND_PROPERTY(Record, Name, column, stored, shown, writtenBack, key)                              \
  setupdesk::testing::BoundProperty<Record> {                                                                \
    QStringLiteral(#Name), QStringLiteral(column), QVariant(stored), QVariant(shown), writtenBack, key,        \
        [](const Record& record) { return setupdesk::testing::plain(record.Name()); },                      \
        [](Record& record, const QVariant& value) {                                                          \
          record.set##Name(setupdesk::testing::typed<std::decay_t<decltype(record.Name())>>(value));         \
        }                                                                                                    \
  }

class ConfigFixture {
 public:
  ConfigFixture();

  strongbox::testsupport::StrongboxTestDatabase db;
  std::unique_ptr<DataWrapper> wrapper;

  // Every column of the row of `table` that meets `condition`, by column name.
  QVariantMap row(const QString& table, const QString& condition);
  // Sets the columns of that row to the values.
  void setColumns(const QString& table, const QString& condition, const QVariantMap& values);
};

// The row and member a property table is checked on.
struct CheckedRow {
  QString table;
  QString condition;  // selects the row in the table (SQL)
  enumConfigMembers member;
  QString filter;  // selects the same row in the member
};

// Each property shows its own column's value and nothing of the other columns.
template <typename Record>
void expectEachPropertyReadsItsColumn(ConfigFixture& fixture, const CheckedRow& where,
                                      const std::vector<BoundProperty<Record>>& properties);
// Each setter reaches its column on Update when it is written back, and no other column ever.
template <typename Record>
void expectOnlyWrittenBackSettersReachTheRow(ConfigFixture& fixture, const CheckedRow& where,
                                             const std::vector<BoundProperty<Record>>& properties);

}  // namespace setupdesk::testing

#include "configuration/tests/configfixture_impl.h"
