#pragma once
// Binds the properties of a record to the columns of one data member's recordset, by column name or
// by position. Every change of the current row (move, find, new row, fetch, requery, cancel, save)
// fills every bound property from the row without marking it. A record's setter calls
// PropertyChanged(name) for a property it writes back; in UpdateWhenRowChanges mode such marked
// properties, and only they, go into the row when the row is saved or left. On a new row they go in at
// once, so that the row's key, which the recordset gives with the first value, reaches the record's
// key property before the save.
#include "platform/db/datasource.h"
#include "platform/db/recordsetlistener.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform::db {

class Recordset;

class BindingCollection : public IRecordsetListener {
 public:
  enum UpdateMode { UsePropertyAttributes = 0, UpdateWhenPropertyChanges = 1, UpdateWhenRowChanges = 2 };

  BindingCollection() = default;
  ~BindingCollection() override;
  BindingCollection(const BindingCollection&) = delete;
  BindingCollection& operator=(const BindingCollection&) = delete;

  void setDataMember(const QString& dataMember);
  const QString& DataMember() const { return m_dataMember; }
  // The member's key with the data source it is attached to (see DataSource::memberKey).
  const QString& memberKey() const { return m_memberKey; }
  void setUpdateMode(int mode) { m_updateMode = mode; }
  int updateMode() const { return m_updateMode; }
  // Asks the source for the data member's recordset and shows its current row; the source's error
  // (no such member) leaves the binding without source.
  void setDataSource(std::shared_ptr<DataSource> source);
  const std::shared_ptr<DataSource>& dataSource() const { return m_source; }
  const std::shared_ptr<Recordset>& recordset() const { return m_recordset; }

  // Binds a field of the record. `column` is a column name (QString) or a 0-based position (int). The
  // field takes the column's value converted with the runtime's rules; Null gives 0, "" or False.
  template <typename T>
  void Add(T* field, const QString& propertyName, const QVariant& column) {
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, uint8_t> ||
                      std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, QString> ||
                      std::is_same_v<T, QVariant>,
                  "bindable fields: int32_t, int16_t, uint8_t, double (dates too), bool, QString, QVariant");
    Binding binding{propertyName, column, -1, false, [field] { return toColumn(*field); },
                    [field](const QVariant& value) { fromColumn(value, *field); }};
    binding.kind = kindOf(field);
    binding.target = field;
    add(std::move(binding));
  }
  // The general form: `read` gives the property's value for the row, `fill` sets it from the row.
  void Add(const QString& propertyName, const QVariant& column, std::function<QVariant()> read,
           std::function<void(const QVariant&)> fill);

  // The record's change notice for a property it writes back.
  void PropertyChanged(const QString& propertyName);
  bool isMarked(const QString& propertyName) const;
  int Count() const { return static_cast<int>(m_bindings.size()); }

  // Called by the data source.
  void rebind();
  // What was marked and not handed in is dropped; the properties keep their values until the next row.
  void dropMarks();
  void dataSourceGone(DataSource* source);

  void recordsetRowChanged(Recordset& recordset) override;
  void recordsetFieldsChanged(Recordset& recordset, const std::vector<int>& columns) override;
  void recordsetWillLeaveRow(Recordset& recordset) override;

 private:
  struct Binding {
    QString property;
    QVariant column;
    int index = -1;  // position in the current recordset
    bool marked = false;
    std::function<QVariant()> read;
    std::function<void(const QVariant&)> fill;
    // A field of a number type filled from a number or Null as read takes it without a variant, and a
    // text field a text as read (the same conversions as fromColumn); anything else goes through `fill`.
    enum class Kind { General, Long, Integer, Byte, Double, Boolean, Text } kind = Kind::General;
    void* target = nullptr;
    // No other binding's property has this name in another case: a notice naming it exactly is for
    // this binding alone.
    bool nameIsUnique = true;
  };

  template <typename T>
  static Binding::Kind kindOf(T*) {
    if constexpr (std::is_same_v<T, int32_t>) return Binding::Kind::Long;
    if constexpr (std::is_same_v<T, int16_t>) return Binding::Kind::Integer;
    if constexpr (std::is_same_v<T, uint8_t>) return Binding::Kind::Byte;
    if constexpr (std::is_same_v<T, double>) return Binding::Kind::Double;
    if constexpr (std::is_same_v<T, bool>) return Binding::Kind::Boolean;
    if constexpr (std::is_same_v<T, QString>) return Binding::Kind::Text;
    return Binding::Kind::General;
  }
  // Fills the field from a number or Null as read; false where fromColumn must (a number for a text).
  // Done for nearly every bound field at every row: kept in line with the loop.
  [[gnu::always_inline]] static inline bool fromNumber(const Binding& binding, bool null, double number);
  void add(Binding binding);
  void setMemberKey(QString key);
  void mark(Binding& binding);
  void unmark(Binding& binding);
  void markAndPush(Binding& binding);

  static QVariant toColumn(int32_t value) { return QVariant(value); }
  static QVariant toColumn(int16_t value) { return QVariant(static_cast<int>(value)); }
  static QVariant toColumn(uint8_t value) { return QVariant(static_cast<int>(value)); }
  static QVariant toColumn(double value) { return QVariant(value); }
  static QVariant toColumn(bool value) { return QVariant(value); }
  static QVariant toColumn(const QString& value) { return QVariant(value); }
  static QVariant toColumn(const QVariant& value) { return value; }
  static void fromColumn(const QVariant& value, int32_t& field);
  static void fromColumn(const QVariant& value, int16_t& field);
  static void fromColumn(const QVariant& value, uint8_t& field);
  static void fromColumn(const QVariant& value, double& field);
  static void fromColumn(const QVariant& value, bool& field);
  static void fromColumn(const QVariant& value, QString& field);
  static void fromColumn(const QVariant& value, QVariant& field);

  void attach(std::shared_ptr<Recordset> recordset);
  void detachRecordset();
  void resolve(Binding& binding) const;
  // Every binding's position in the recordset's layout, found by name or taken from a layout seen before.
  void resolveAll(const std::shared_ptr<const void>& layout);
  void fill(Binding& binding);
  void fillFromCurrentRow(Binding& binding);
  void fillAll();
  void push(Binding& binding);
  void pushMarked();
  bool pushesAtOnce() const;

  QString m_dataMember;
  QString m_memberKey;
  int m_updateMode = UpdateWhenRowChanges;
  std::shared_ptr<DataSource> m_source;
  std::shared_ptr<Recordset> m_recordset;
  std::shared_ptr<const void> m_resolvedLayout;  // the column layout the bindings' positions were found in
  // The positions found in the last few layouts, newest first: a member fetched by turns with a few
  // filters finds its columns without looking up their names again.
  struct KnownLayout {
    std::shared_ptr<const void> layout;
    std::vector<int> positions;  // per binding
  };
  std::vector<KnownLayout> m_knownLayouts;
  std::vector<Binding> m_bindings;
  // How many bindings are marked: a row left or changed with nothing marked (nearly always) skips
  // going through them.
  int m_markedCount = 0;
};

}  // namespace platform::db
