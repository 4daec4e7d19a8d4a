#include "platform/db/boundrecord.h"

#include "platform/db/bindingcollection.h"
#include "platform/db/datasource.h"

namespace platform::db {

BoundRecord::BoundRecord(QString keyName, std::optional<int> updateMode)
    : m_keyName(std::move(keyName)), m_updateMode(updateMode) {}

BoundRecord::~BoundRecord() = default;

void BoundRecord::Init(const std::shared_ptr<DataSource>& objStrongbox) {
  m_binding.reset();
  m_binding = std::make_unique<BindingCollection>();
  m_binding->setDataMember(m_keyName);
  if (m_updateMode) m_binding->setUpdateMode(*m_updateMode);
  m_binding->setDataSource(objStrongbox);
  addBindings(*m_binding);
}

void BoundRecord::DestroyBindingCollection() { m_binding.reset(); }

Recordset* BoundRecord::recordset() const { return m_binding ? m_binding->recordset().get() : nullptr; }

void BoundRecord::markChanged(const QString& property) {
  if (m_binding) m_binding->PropertyChanged(property);
}

}  // namespace platform::db
