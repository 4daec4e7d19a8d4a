#pragma once
// A record whose typed properties are bound by column name to one data member of a data source: every
// change of the member's current row fills them without marking; a setter of a property that is
// written back marks it, and only marked properties go into the row when the source saves or leaves
// it. The libraries' bound classes derive from it and list their bindings in addBindings.
#include "platform/db/bindingcollection.h"

#include <QString>
#include <memory>
#include <optional>

namespace platform::db {

class DataSource;
class Recordset;

class BoundRecord {
 public:
  virtual ~BoundRecord();
  BoundRecord(const BoundRecord&) = delete;
  BoundRecord& operator=(const BoundRecord&) = delete;

  // Binds the record to its member of the source (the member must be open there); a second Init
  // replaces the first binding. A failure leaves the bindings added before it in place until the
  // next Init or DestroyBindingCollection.
  void Init(const std::shared_ptr<DataSource>& objStrongbox);
  // The record stops following the row and writes nothing back; its properties keep their values.
  // Nothing happens on a record that is not bound.
  void DestroyBindingCollection();
  bool isBound() const { return m_binding != nullptr; }
  // The recordset whose current row the record shows; null when it is not bound to an open member.
  Recordset* recordset() const;

 protected:
  // `updateMode` is given to the binding collection; none leaves the collection's own default.
  explicit BoundRecord(QString keyName,
                       std::optional<int> updateMode = BindingCollection::UpdateWhenRowChanges);
  virtual void addBindings(BindingCollection& binding) = 0;
  // The property-changed notice of a setter whose property is written back; unbound, it does nothing.
  void markChanged(const QString& property);
  // The setter of a property that is written back: stores the value and marks the property.
  template <typename Field, typename Value>
  void setMarked(Field& field, const Value& value, const char* property) {
    field = static_cast<Field>(value);
    markChanged(QString::fromLatin1(property));
  }

 private:
  QString m_keyName;
  std::optional<int> m_updateMode;
  std::unique_ptr<BindingCollection> m_binding;
};

}  // namespace platform::db
