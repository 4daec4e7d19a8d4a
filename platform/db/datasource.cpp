#include "platform/db/datasource.h"

#include "platform/db/bindingcollection.h"

#include <algorithm>

namespace platform::db {

DataSource::~DataSource() {
  // A binding that outlives its source (it should not: it holds the source) must not call back.
  for (BindingCollection* binding : m_bindings) binding->dataSourceGone(this);
}

bool DataSource::isSameDataMember(const QString& first, const QString& second) const {
  return first.compare(second, Qt::CaseInsensitive) == 0;
}

void DataSource::DataMemberChanged(const QString& dataMember) {
  const std::vector<BindingCollection*> bindings = m_bindings;  // a binding may detach while it rebinds
  for (BindingCollection* binding : bindings)
    if (isAttached(binding) && isSameDataMember(binding->DataMember(), dataMember)) binding->rebind();
}

void DataSource::attachBinding(BindingCollection* binding) {
  if (!isAttached(binding)) m_bindings.push_back(binding);
}

void DataSource::detachBinding(BindingCollection* binding) {
  m_bindings.erase(std::remove(m_bindings.begin(), m_bindings.end(), binding), m_bindings.end());
}

bool DataSource::isAttached(BindingCollection* binding) const {
  return std::find(m_bindings.begin(), m_bindings.end(), binding) != m_bindings.end();
}

}  // namespace platform::db
