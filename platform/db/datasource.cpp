#include "platform/db/datasource.h"

#include "platform/db/bindingcollection.h"

#include <QVarLengthArray>
#include <algorithm>

namespace platform::db {

DataSource::~DataSource() {
  // A binding that outlives its source (it should not: it holds the source) must not call back.
  for (BindingCollection* binding : m_bindings) binding->dataSourceGone(this);
}

QString DataSource::memberKey(const QString& dataMember) const { return dataMember; }

bool DataSource::isSameDataMember(const QString& first, const QString& second) const {
  return memberKey(first).compare(memberKey(second), Qt::CaseInsensitive) == 0;
}

void DataSource::DataMemberChanged(const QString& dataMember) {
  forEachBindingOf(dataMember, [](BindingCollection& binding) { binding.rebind(); });
}

void DataSource::DataMemberMoving(const QString& dataMember, const Recordset& recordset) {
  forEachBindingOf(dataMember, [&](BindingCollection& binding) {
    if (binding.recordset().get() == &recordset)
      binding.dropMarks();
    else
      binding.rebind();
  });
}

void DataSource::forEachBindingOf(const QString& dataMember, const std::function<void(BindingCollection&)>& visit) {
  // Each binding knows its member's key (found when it was attached): only the changed name is looked up.
  const QString key = memberKey(dataMember);
  // A binding may detach (and go) while another rebinds: once any did, each is looked for first.
  const QVarLengthArray<BindingCollection*, 32> bindings(m_bindings.begin(), m_bindings.end());
  const uint64_t detachments = m_detachments;
  for (BindingCollection* binding : bindings)
    if ((m_detachments == detachments || isAttached(binding)) && binding->memberKey().size() == key.size() &&
        binding->memberKey().compare(key, Qt::CaseInsensitive) == 0)
      visit(*binding);
}

void DataSource::attachBinding(BindingCollection* binding) {
  if (!isAttached(binding)) m_bindings.push_back(binding);
}

void DataSource::detachBinding(BindingCollection* binding) {
  ++m_detachments;
  m_bindings.erase(std::remove(m_bindings.begin(), m_bindings.end(), binding), m_bindings.end());
}

bool DataSource::isAttached(BindingCollection* binding) const {
  return std::find(m_bindings.begin(), m_bindings.end(), binding) != m_bindings.end();
}

}  // namespace platform::db
