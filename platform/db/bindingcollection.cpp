#include "platform/db/bindingcollection.h"

#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"
#include "platform/db/recordset.h"

#include <algorithm>

namespace platform::db {

BindingCollection::~BindingCollection() {
  detachRecordset();
  if (m_source) m_source->detachBinding(this);
}

void BindingCollection::setDataMember(const QString& dataMember) {
  m_dataMember = dataMember;
  setMemberKey(m_source ? m_source->memberKey(m_dataMember) : m_dataMember);
}

void BindingCollection::setMemberKey(QString key) {
  m_memberKey = std::move(key);
  if (m_source) m_source->bindingMemberChanged();
}

void BindingCollection::setDataSource(std::shared_ptr<DataSource> source) {
  if (m_source) m_source->detachBinding(this);
  detachRecordset();
  m_source.reset();
  if (!source) return;
  std::shared_ptr<Recordset> recordset = source->GetDataMember(m_dataMember);  // raises for a member not open
  setMemberKey(source->memberKey(m_dataMember));
  m_source = std::move(source);
  m_source->attachBinding(this);
  attach(std::move(recordset));
}

void BindingCollection::Add(const QString& propertyName, const QVariant& column, std::function<QVariant()> read,
                            std::function<void(const QVariant&)> fill) {
  add(Binding{propertyName, column, -1, false, std::move(read), std::move(fill)});
}

void BindingCollection::add(Binding binding) {
  m_knownLayouts.clear();  // they hold no position for the new binding
  if (m_recordset) resolve(binding);  // a column the member does not have fails here, before anything is kept
  for (Binding& other : m_bindings)
    if (other.property.compare(binding.property, Qt::CaseInsensitive) == 0)
      other.nameIsUnique = binding.nameIsUnique = false;
  m_bindings.push_back(std::move(binding));
  if (m_recordset)
    this->fill(m_bindings.back());
  else
    m_resolvedLayout.reset();  // its position is found when a recordset comes
}

void BindingCollection::PropertyChanged(const QString& propertyName) {
  // Records name their properties as they were bound: the exact name is looked for first.
  for (Binding& binding : m_bindings) {
    if (binding.property.size() != propertyName.size() || binding.property != propertyName) continue;
    if (!binding.nameIsUnique) break;  // others answer to it in another case: all are looked for below
    markAndPush(binding);
    return;
  }
  for (Binding& binding : m_bindings) {
    // Case folding keeps a name's length: names of other lengths are passed over at once.
    if (binding.property.size() != propertyName.size() ||
        binding.property.compare(propertyName, Qt::CaseInsensitive) != 0)
      continue;
    markAndPush(binding);
  }
}

void BindingCollection::markAndPush(Binding& binding) {
  mark(binding);
  if (pushesAtOnce()) push(binding);
}

void BindingCollection::mark(Binding& binding) {
  if (!binding.marked) ++m_markedCount;
  binding.marked = true;
}

void BindingCollection::unmark(Binding& binding) {
  if (binding.marked) --m_markedCount;
  binding.marked = false;
}

bool BindingCollection::isMarked(const QString& propertyName) const {
  for (const Binding& binding : m_bindings)
    if (binding.marked && binding.property.compare(propertyName, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool BindingCollection::pushesAtOnce() const {
  if (!m_recordset || !m_recordset->isOpen()) return false;
  return m_updateMode == UpdateWhenPropertyChanges || m_recordset->editMode() == EditMode::Add;
}

void BindingCollection::rebind() {
  if (!m_source) return;
  std::shared_ptr<Recordset> recordset = m_source->GetDataMember(m_dataMember);
  attach(std::move(recordset));
}

void BindingCollection::dropMarks() {
  if (m_markedCount == 0) return;
  for (Binding& binding : m_bindings) binding.marked = false;
  m_markedCount = 0;
}

void BindingCollection::dataSourceGone(DataSource* source) {
  if (m_source.get() == source) m_source.reset();
}

void BindingCollection::attach(std::shared_ptr<Recordset> recordset) {
  detachRecordset();
  m_recordset = std::move(recordset);
  dropMarks();
  if (!m_recordset) return;
  m_recordset->addListener(this);
  // A member opened again with the same query keeps its columns where they were: the positions found
  // by name last time still hold.
  const std::shared_ptr<const void> layout = m_recordset->columnLayout();
  if (layout != m_resolvedLayout) resolveAll(layout);
  fillAll();
}

void BindingCollection::resolveAll(const std::shared_ptr<const void>& layout) {
  constexpr size_t kLayoutsKept = 8;
  m_resolvedLayout.reset();
  auto known = std::find_if(m_knownLayouts.begin(), m_knownLayouts.end(),
                            [&](const KnownLayout& entry) { return entry.layout == layout; });
  if (known != m_knownLayouts.end()) {
    for (size_t i = 0; i < m_bindings.size(); ++i) m_bindings[i].index = known->positions[i];
    std::rotate(m_knownLayouts.begin(), known, known + 1);
  } else {
    KnownLayout entry{layout, {}};
    entry.positions.reserve(m_bindings.size());
    for (Binding& binding : m_bindings) {
      resolve(binding);
      entry.positions.push_back(binding.index);
    }
    if (m_knownLayouts.size() == kLayoutsKept) m_knownLayouts.pop_back();
    m_knownLayouts.insert(m_knownLayouts.begin(), std::move(entry));
  }
  m_resolvedLayout = layout;
}

void BindingCollection::detachRecordset() {
  if (m_recordset) m_recordset->removeListener(this);
  m_recordset.reset();
}

void BindingCollection::resolve(Binding& binding) const {
  int index = -1;
  if (binding.column.typeId() == QMetaType::QString) {
    index = m_recordset->fieldIndex(binding.column.toString());
  } else {
    bool ok = false;
    index = binding.column.toInt(&ok);
    if (!ok || index >= m_recordset->fieldCount()) index = -1;
  }
  if (index < 0)
    throw DbError::refusal(DbError::ItemNotFound,
                           binding.property + QStringLiteral(" -> ") + binding.column.toString());
  binding.index = index;
}

void BindingCollection::fill(Binding& binding) {
  if (m_recordset->hasCurrentRow()) fillFromCurrentRow(binding);
}

inline bool BindingCollection::fromNumber(const Binding& binding, bool null, double number) {
  // As fromColumn: Null gives 0, False or an empty text, a number is rounded and range-checked as the
  // runtime does; a number for a text or a variant is left to fromColumn.
  switch (binding.kind) {
    case Binding::Kind::Long:
      *static_cast<int32_t*>(binding.target) = null ? 0 : VariantConvert::roundToLong(number);
      return true;
    case Binding::Kind::Integer:
      *static_cast<int16_t*>(binding.target) = null ? int16_t{0} : VariantConvert::roundToInteger(number);
      return true;
    case Binding::Kind::Byte:
      *static_cast<uint8_t*>(binding.target) = null ? uint8_t{0} : VariantConvert::roundToByte(number);
      return true;
    case Binding::Kind::Double: *static_cast<double*>(binding.target) = null ? 0.0 : number; return true;
    case Binding::Kind::Boolean: *static_cast<bool*>(binding.target) = !null && number != 0.0; return true;
    case Binding::Kind::Text:
      if (!null) return false;
      *static_cast<QString*>(binding.target) = QString();
      return true;
    case Binding::Kind::General: return false;
  }
  return false;
}

void BindingCollection::fillFromCurrentRow(Binding& binding) {
  bool null = false;
  double number = 0;
  if (binding.kind == Binding::Kind::Text &&
      m_recordset->textValue(binding.index, *static_cast<QString*>(binding.target)))
    return;
  if (binding.kind != Binding::Kind::General && m_recordset->numberValue(binding.index, null, number) &&
      fromNumber(binding, null, number))
    return;
  binding.fill(m_recordset->value(binding.index));
}

void BindingCollection::fillAll() {
  if (!m_recordset || !m_recordset->hasCurrentRow()) return;
  // The row's checks are made once for the numbers; a value read otherwise may read the row's
  // missing columns (or find it gone), so the row is taken anew after it.
  Recordset::PlainRow row = m_recordset->plainRow();
  for (Binding& binding : m_bindings) {
    bool null = false;
    double number = 0;
    if (binding.kind != Binding::Kind::General && row && row.number(binding.index, null, number) &&
        fromNumber(binding, null, number))
      continue;
    fillFromCurrentRow(binding);
    row = m_recordset->plainRow();
  }
}

void BindingCollection::push(Binding& binding) {
  m_recordset->setValue(binding.index, binding.read());
  unmark(binding);
}

void BindingCollection::pushMarked() {
  if (!m_recordset || m_markedCount == 0) return;
  for (Binding& binding : m_bindings)
    if (binding.marked) push(binding);
}

void BindingCollection::recordsetRowChanged(Recordset&) {
  dropMarks();
  fillAll();
}

void BindingCollection::recordsetFieldsChanged(Recordset&, const std::vector<int>& columns) {
  for (Binding& binding : m_bindings) {
    if (binding.marked) continue;
    for (int column : columns)
      if (binding.index == column) fill(binding);
  }
}

void BindingCollection::recordsetWillLeaveRow(Recordset&) { pushMarked(); }

void BindingCollection::fromColumn(const QVariant& value, int32_t& field) {
  field = VariantConvert::isNullOrEmpty(value) ? 0 : VariantConvert::toLong(value);
}
void BindingCollection::fromColumn(const QVariant& value, int16_t& field) {
  field = VariantConvert::isNullOrEmpty(value) ? 0 : VariantConvert::toInteger(value);
}
void BindingCollection::fromColumn(const QVariant& value, uint8_t& field) {
  field = VariantConvert::isNullOrEmpty(value) ? 0 : VariantConvert::toByte(value);
}
void BindingCollection::fromColumn(const QVariant& value, double& field) {
  field = VariantConvert::isNullOrEmpty(value) ? 0.0 : VariantConvert::toDouble(value);
}
void BindingCollection::fromColumn(const QVariant& value, bool& field) {
  field = VariantConvert::isNullOrEmpty(value) ? false : VariantConvert::toBoolean(value);
}
void BindingCollection::fromColumn(const QVariant& value, QString& field) {
  field = VariantConvert::isNullOrEmpty(value) ? QString() : VariantConvert::toText(value);
}
void BindingCollection::fromColumn(const QVariant& value, QVariant& field) { field = value; }

}  // namespace platform::db
