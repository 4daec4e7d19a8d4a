/*
 * Owns a record's binding collection. Init builds a new collection for the record's key and data
 * source, and markChanged forwards a property change only while that collection exists.
 */
#include "results/boundrecord.h"

#include "database/istrongbox.h"
#include "platform/db/bindingcollection.h"

namespace reckoner {

BoundRecord::BoundRecord(QString keyName) : m_keyName(std::move(keyName)) {}

BoundRecord::~BoundRecord() = default;

void BoundRecord::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox) {
  m_binding.reset();
  m_binding = std::make_unique<platform::db::BindingCollection>();
  m_binding->setDataMember(m_keyName);
  m_binding->setUpdateMode(platform::db::BindingCollection::UpdateWhenRowChanges);
  m_binding->setDataSource(objStrongbox);
  // Calling Init again replaces the old collection. The subclass adds its fields last, after the
  // data member and the data source are set.
  addBindings(*m_binding);
}

void BoundRecord::DestroyBindingCollection() { m_binding.reset(); }

void BoundRecord::markChanged(const QString& property) {
  if (m_binding) m_binding->PropertyChanged(property);
}

}  // namespace reckoner
