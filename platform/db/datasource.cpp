#include "platform/db/datasource.h"

#include "platform/db/bindingcollection.h"
#include "platform/core/textidentity.h"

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

DataSource::KnownName& DataSource::knownName(const QString& dataMember) {
  constexpr size_t kNamesKept = 8;
  // Names usually come from one table of texts: the very text kept (shared, so nobody can change it
  // in place) is known without comparing; another text of equal content is compared.
  for (KnownName& entry : m_knownNames)
    if (entry.name.isSharedWith(dataMember) && isSameTextObject(entry.name, dataMember))
      return entry;
  for (KnownName& entry : m_knownNames)
    if (entry.name == dataMember) return entry;
  // A text over memory that Qt does not own (a literal, raw data) may change or go: it is kept as a copy.
  const auto kept = [](const QString& text) {
    return text.isSharedWith(text) ? text : QString(text.constData(), text.size());
  };
  if (m_knownNames.size() == kNamesKept) m_knownNames.pop_back();
  m_knownNames.insert(m_knownNames.begin(), KnownName{kept(dataMember), kept(memberKey(dataMember)), 0, {}});
  return m_knownNames.front();
}

void DataSource::forEachBindingOf(const QString& dataMember, const std::function<void(BindingCollection&)>& visit) {
  // The bindings under a name are looked for again only after bindings came, went or changed member.
  KnownName& known = knownName(dataMember);
  if (known.generation != m_generation) {
    known.bindings.clear();
    for (BindingCollection* binding : m_bindings)
      // Case folding keeps a key's length: keys of other lengths are passed over at once.
      if (binding->memberKey().size() == known.key.size() &&
          binding->memberKey().compare(known.key, Qt::CaseInsensitive) == 0)
        known.bindings.push_back(binding);
    known.generation = m_generation;
  }
  // Visits may tell other names (and so replace what is kept): they go through a copy.
  const QVarLengthArray<BindingCollection*, 8> bindings(known.bindings.begin(), known.bindings.end());
  // A binding may detach (and go) while another rebinds: once any did, each is looked for first.
  const uint64_t detachments = m_detachments;
  for (BindingCollection* binding : bindings)
    if (m_detachments == detachments || isAttached(binding)) visit(*binding);
}

void DataSource::attachBinding(BindingCollection* binding) {
  if (!isAttached(binding)) m_bindings.push_back(binding);
  ++m_generation;
}

void DataSource::detachBinding(BindingCollection* binding) {
  ++m_detachments;
  ++m_generation;
  m_bindings.erase(std::remove(m_bindings.begin(), m_bindings.end(), binding), m_bindings.end());
}

bool DataSource::isAttached(BindingCollection* binding) const {
  return std::find(m_bindings.begin(), m_bindings.end(), binding) != m_bindings.end();
}

}  // namespace platform::db
