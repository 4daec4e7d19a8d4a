/*
 * Properties are declared in order and looked up by name without regard to case, by a linear
 * search. bindProperty hands a property's own bind function the binding collection and the column,
 * and propertyValue calls its read function. The destructor and PropertyChanged pass through to
 * the base that binds this object, and do nothing while no base does. Enumeration properties bind
 * through bindEnumeration. Plain fields bind through bindField, which is built here only for the
 * listed field types.
 */
#include "collaborators/worklist/boundcollab.h"

#include "collaborators/worklist/collaboratorglobals.h"
#include "collaborators/worklist/dynamicbasecollab.h"
#include "platform/core/error.h"
#include "platform/core/variantconvert.h"
#include "platform/db/bindingcollection.h"

namespace collaborators {

namespace {
// The error number property() raises when no declared property has the requested name.
constexpr int32_t kNoSuchProperty = 438;
}  // namespace

BoundCollab::~BoundCollab() {
  // Tells the binding base to drop its bindings and its pointer to this object, so that a later
  // fetch cannot fill fields that no longer exist.
  if (m_binder) m_binder->ownerGone(this);
}

void BoundCollab::bindProperty(platform::db::BindingCollection& binding, const QString& propertyName, int column) {
  property(propertyName).bind(binding, column);
}

QVariant BoundCollab::propertyValue(const QString& propertyName) const { return property(propertyName).read(); }

bool BoundCollab::hasProperty(const QString& propertyName) const { return findProperty(propertyName) != nullptr; }

void BoundCollab::PropertyChanged(const QString& propertyName) {
  // A notice given while no base binds this object is dropped.
  if (m_binder) m_binder->ownerPropertyChanged(propertyName);
}

const BoundCollab::Property& BoundCollab::property(const QString& propertyName) const {
  if (const Property* found = findProperty(propertyName)) return *found;
  throw platform::Error(kNoSuchProperty, CollaboratorGlobals::librarySource(),
                        QStringLiteral("Object doesn't support this property or method: ") + propertyName);
}

const BoundCollab::Property* BoundCollab::findProperty(const QString& propertyName) const {
  // The search keeps declaration order, so of two names that differ only in case the first one
  // declared always wins.
  for (const Property& candidate : m_properties)
    if (candidate.name.compare(propertyName, Qt::CaseInsensitive) == 0) return &candidate;
  return nullptr;
}

void BoundCollab::bindEnumeration(platform::db::BindingCollection& binding, const QString& propertyName, int column,
                                  std::function<QVariant()> read, std::function<void(int32_t)> fill) {
  // The binding fills an enumeration through this wrapper. A null or empty column value becomes 0,
  // and any other value goes through toLong; for example, a null column sets the field to the
  // enumeration's value 0.
  binding.Add(propertyName, column, std::move(read), [fill = std::move(fill)](const QVariant& value) {
    fill(platform::VariantConvert::isNullOrEmpty(value) ? 0 : platform::VariantConvert::toLong(value));
  });
}

template <typename T>
void BoundCollab::bindField(platform::db::BindingCollection& binding, T* field, const QString& propertyName, int column) {
  binding.Add(field, propertyName, column);
}

// Only these field types are built here, so declareProperty with any other non-enumeration type
// fails at link time.
template void BoundCollab::bindField(platform::db::BindingCollection&, int32_t*, const QString&, int);
template void BoundCollab::bindField(platform::db::BindingCollection&, int16_t*, const QString&, int);
template void BoundCollab::bindField(platform::db::BindingCollection&, uint8_t*, const QString&, int);
template void BoundCollab::bindField(platform::db::BindingCollection&, double*, const QString&, int);
template void BoundCollab::bindField(platform::db::BindingCollection&, bool*, const QString&, int);
template void BoundCollab::bindField(platform::db::BindingCollection&, QString*, const QString&, int);

}  // namespace collaborators
