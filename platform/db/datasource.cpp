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

uint32_t DataSource::foldedHash(const QString& key) {
  // Each UTF-16 unit as QString::compare folds it without regard to case: ASCII letters and the few
  // other letters that fold to ASCII (the Kelvin sign) count as the ASCII letter, any other unit counts
  // alike, so keys equal without regard to case always hash alike.
  uint32_t hash = 2166136261u;
  for (const QChar unit : key) {
    char16_t folded = unit.unicode();
    if (folded >= 0x80) folded = unit.toCaseFolded().unicode();
    if (folded >= 'A' && folded <= 'Z') folded = static_cast<char16_t>(folded + ('a' - 'A'));
    if (folded >= 0x80) folded = 0x80;
    hash = (hash ^ folded) * 16777619u;
  }
  return hash;
}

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

const DataSource::KnownName& DataSource::knownName(const QString& dataMember) {
  constexpr size_t kNamesKept = 8;
  // Names usually come from one table of texts: the very text kept (shared, so nobody can change it
  // in place) is known without comparing; another text of equal content is compared.
  for (const KnownName& entry : m_knownNames)
    if (entry.name.isSharedWith(dataMember) && entry.name.constData() == dataMember.constData() &&
        entry.name.size() == dataMember.size())
      return entry;
  for (const KnownName& entry : m_knownNames)
    if (entry.name == dataMember) return entry;
  // A text over memory that Qt does not own (a literal, raw data) may change or go: it is kept as a copy.
  const auto kept = [](const QString& text) { return text.isSharedWith(text) ? text : QString(text.constData(), text.size()); };
  const QString key = memberKey(dataMember);
  const uint32_t hash = foldedHash(key);
  if (m_knownNames.size() == kNamesKept) m_knownNames.pop_back();
  m_knownNames.insert(m_knownNames.begin(), KnownName{kept(dataMember), kept(key), hash});
  return m_knownNames.front();
}

void DataSource::forEachBindingOf(const QString& dataMember, const std::function<void(BindingCollection&)>& visit) {
  // Each binding knows its member's key and its hash (found when it was attached): only the changed
  // name is looked up, and only keys of the same hash are compared.
  const KnownName& known = knownName(dataMember);
  QVarLengthArray<BindingCollection*, 8> matching;
  for (BindingCollection* binding : m_bindings)
    if (binding->memberKeyHash() == known.hash && binding->memberKey().size() == known.key.size() &&
        binding->memberKey().compare(known.key, Qt::CaseInsensitive) == 0)
      matching.push_back(binding);
  // A binding may detach (and go) while another rebinds: once any did, each is looked for first.
  const uint64_t detachments = m_detachments;
  for (BindingCollection* binding : matching)
    if (m_detachments == detachments || isAttached(binding)) visit(*binding);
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
