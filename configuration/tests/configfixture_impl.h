/*
 * Both checks work on one row of the demo database, a data member holding it, and a Record
 * initialised on the wrapper's Strongbox. The first stores each property's value in its column
 * alone and fetches again; the second sets each property through its setter, updates, and compares
 * every column before and after. Values are compared by their toString forms, so true and 1 differ
 * while an int 5 and a qlonglong 5 match.
 */
#pragma once
// The bodies of the property-table checks of configfixture.h.
#include <gtest/gtest.h>

#include "database/istrongbox.h"

namespace setupdesk::testing {

namespace detail {
// The neutral column value: an empty text for a text column, 0 for any other.
inline QVariant neutral(const QVariant& value) {
  return value.typeId() == QMetaType::QString ? QVariant(QString()) : QVariant(0);
}
// What a property shows for a neutral column, typed like its shown value so that the string forms
// match: a Boolean gives false, not 0.
inline QVariant neutralShown(const QVariant& shown) {
  switch (shown.typeId()) {
    case QMetaType::QString: return QString();
    case QMetaType::Bool: return false;
    case QMetaType::Double: return 0.0;
    default: return QVariant(qlonglong(0));
  }
}
inline QVariant asPlain(const QVariant& shown) {
  return shown.typeId() == QMetaType::Int ? QVariant(static_cast<qlonglong>(shown.toInt())) : shown;
}

// Key columns are left out, so the row keeps its key and the condition still finds it.
template <typename Record>
QVariantMap neutralRow(const std::vector<BoundProperty<Record>>& properties) {
  QVariantMap values;
  for (const auto& property : properties)
    if (!property.key) values.insert(property.column, neutral(property.stored));
  return values;
}
}  // namespace detail

template <typename Record>
void expectEachPropertyReadsItsColumn(ConfigFixture& fixture, const CheckedRow& where,
                                      const std::vector<BoundProperty<Record>>& properties) {
  fixture.wrapper->CreateDataMember(where.member, where.filter);
  Record record;
  record.Init(fixture.wrapper->Strongbox());
  for (const auto& property : properties) {
    if (property.key) continue;
    SCOPED_TRACE(property.property.toStdString());
    // Each property starts from a fresh neutral row with only its own column set, so a getter
    // reading a neighbour's column shows 0 or empty instead of the stored value.
    QVariantMap values = detail::neutralRow(properties);
    values.insert(property.column, property.stored);
    fixture.setColumns(where.table, where.condition, values);
    ASSERT_TRUE(fixture.wrapper->Fetch(where.filter, where.member));  // the bound record is refilled
    const QVariantMap stored = fixture.row(where.table, where.condition);
    for (const auto& other : properties) {
      QVariant expected = detail::neutralShown(detail::asPlain(other.shown));
      if (&other == &property) expected = detail::asPlain(property.shown);
      // A key is compared with the row's own value, since it is never neutralised.
      if (other.key) expected = QVariant(stored.value(other.column).toLongLong());
      EXPECT_EQ(other.get(record).toString(), expected.toString()) << other.property.toStdString();
    }
  }
}

template <typename Record>
void expectOnlyWrittenBackSettersReachTheRow(ConfigFixture& fixture, const CheckedRow& where,
                                             const std::vector<BoundProperty<Record>>& properties) {
  // Neutralises the row before the member is created, so the first setter starts from it.
  fixture.setColumns(where.table, where.condition, detail::neutralRow(properties));
  fixture.wrapper->CreateDataMember(where.member, where.filter);
  Record record;
  record.Init(fixture.wrapper->Strongbox());
  for (const auto& property : properties) {
    SCOPED_TRACE(property.property.toStdString());
    ASSERT_TRUE(fixture.wrapper->MoveFirst(where.member));
    const QVariantMap before = fixture.row(where.table, where.condition);
    property.set(record, property.shown);
    EXPECT_EQ(property.get(record).toString(), detail::asPlain(property.shown).toString());
    fixture.wrapper->Update(where.member);
    const QVariantMap after = fixture.row(where.table, where.condition);
    ASSERT_FALSE(after.isEmpty()) << "the row is gone";
    for (auto column = before.cbegin(); column != before.cend(); ++column) {
      // Columns are matched without regard to case, so IC_TestModeON still finds IC_TestModeOn.
      const bool reached = property.writtenBack && column.key().compare(property.column, Qt::CaseInsensitive) == 0;
      // A written-back setter given the shown value must leave the stored value in its column;
      // every other column must be as it was before.
      const QVariant expected = reached ? property.stored : column.value();
      EXPECT_EQ(after.value(column.key()).toString(), expected.toString()) << column.key().toStdString();
    }
    // Put the row back, so that the next setter starts from the neutral row again.
    fixture.setColumns(where.table, where.condition, detail::neutralRow(properties));
    ASSERT_TRUE(fixture.wrapper->Fetch(where.filter, where.member));
    // Refilled from the row: a setter that was not written back leaves nothing behind.
    if (!property.key) {
      // Keys are skipped, as the neutral row leaves them unchanged.
      EXPECT_EQ(property.get(record).toString(), detail::neutralShown(detail::asPlain(property.shown)).toString());
    }
  }
}

}  // namespace setupdesk::testing
