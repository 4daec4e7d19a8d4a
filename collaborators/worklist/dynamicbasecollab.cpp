/*
 * DynamicBaseCollab holds a data object for one data member and a BindingCollection that ties the
 * member's columns, by position, to the owner's properties named in the table. SetupDBC opens the
 * new rows on a new data object before it drops the old one, then rebinds. Fetch either fetches
 * again on the kept data object or reruns SetupDBC with the stored table. Edit and navigation
 * calls forward to the data object, and raise error 91 when there is none. The owner and the base
 * clear each other's pointers when either one is destroyed.
 */
#include "collaborators/worklist/dynamicbasecollab.h"

#include "collaborators/worklist/boundcollab.h"
#include "database/factory.h"
#include "database/istrongbox.h"
#include "platform/db/bindingcollection.h"
#include "platform/db/recordset.h"

namespace collaborators {

using platform::db::BindingCollection;

DynamicBaseCollab::DynamicBaseCollab() = default;

DynamicBaseCollab::~DynamicBaseCollab() {
  // The collection goes before the data object it listens to.
  m_objBindingCollection.reset();
  // Clears the owner's back pointer so that the owner's destructor no longer calls this base.
  if (m_objCollab) m_objCollab->m_binder = nullptr;
}

bool DynamicBaseCollab::AddNew() {
  // member() is the data member stored at the first set-up; every edit and move call addresses it.
  return m_trail.plain("AddNew", [&] { return strongbox().AddNew(member()); });
}

bool DynamicBaseCollab::Update() {
  return m_trail.plain("Update", [&] { return strongbox().Update(member()); });
}

bool DynamicBaseCollab::CancelUpdate() {
  return m_trail.plain("CancelUpdate", [&] { return strongbox().CancelUpdate(member()); });
}

bool DynamicBaseCollab::Delete() {
  return m_trail.plain("Delete", [&] { return strongbox().Delete(member()); });
}

bool DynamicBaseCollab::MoveFirst() {
  return m_trail.plain("MoveFirst", [&] { return strongbox().MoveFirst(member()); });
}

bool DynamicBaseCollab::MoveLast() {
  return m_trail.plain("MoveLast", [&] { return strongbox().MoveLast(member()); });
}

bool DynamicBaseCollab::MoveNext() {
  return m_trail.plain("MoveNext", [&] { return strongbox().MoveNext(member()); });
}

bool DynamicBaseCollab::MovePrevious() {
  return m_trail.plain("MovePrevious", [&] { return strongbox().MovePrevious(member()); });
}

bool DynamicBaseCollab::IsEOF() {
  return m_trail.plain("Get EOF", [&] { return strongbox().IsEOF(member()); });
}

bool DynamicBaseCollab::IsBOF() {
  return m_trail.plain("Get BOF", [&] { return strongbox().IsBOF(member()); });
}

bool DynamicBaseCollab::Find(const QString& sWhere) {
  return m_trail.plain("Find", [&] { return strongbox().Find(sWhere, member()); });
}

// An empty value list makes SetupDBC open the member with the filter text alone.
bool DynamicBaseCollab::Fetch(const QString& sWhere) { return Fetch(sWhere, {}); }

bool DynamicBaseCollab::Fetch(const QString& sWhere, const QVariantList& values) {
  return m_trail.plain("Fetch", [&] {
    // Fetches on the kept data object only when m_keepDataObject is set and both the data object
    // and the bindings exist.
    if (m_keepDataObject && m_objStrongbox && m_objBindingCollection) {
      // The data object opens the new rows before it lets the old ones go and then tells the bindings.
      strongbox().Fetch(sWhere, values, member());
      return true;
    }
    // A copy: the set-up must not read a table that it is itself replacing.
    const PropNameArray table = m_sPropNameArray;
    // m_setUp is already true, so the stored member and owner stay as they are. When the owner is
    // gone, bindOwner raises error 91 after the new rows are already in place.
    SetupDBC(m_lDataMember, m_objCollab, table, sWhere, values);
    return true;
  });
}

bool DynamicBaseCollab::GoToRec(const QString& sPriKeyFieldName, int32_t lPrimaryKey) {
  return m_trail.plain("GoToRec", [&] {
    // For example, "Ctl_ID" and 7 give the criterion "Ctl_ID=7".
    return strongbox().Find(sPriKeyFieldName + QStringLiteral("=") + QString::number(lPrimaryKey), member());
  });
}

bool DynamicBaseCollab::Requery() {
  return m_trail.plain("Requery", [&] { return strongbox().Requery(member()); });
}

void DynamicBaseCollab::SetupDBC(int32_t lDataMember, BoundCollab& objCollab, const PropNameArray& sPropNameArray,
                                 const QString& sWhere) {
  SetupDBC(lDataMember, &objCollab, sPropNameArray, sWhere);
}

void DynamicBaseCollab::SetupDBC(int32_t lDataMember, BoundCollab* objCollab, const PropNameArray& sPropNameArray,
                                 const QString& sWhere, const QVariantList& values) {
  m_trail.plain("SetupDBC", [&] {
    const strongbox::Factory factory;
    // Later calls ignore lDataMember and objCollab and keep the first ones. The table passed in is
    // still the one used for this binding.
    if (!m_setUp) {
      // First set-up: member, owner and the table's copy are kept for every later Fetch.
      m_setUp = true;
      m_lDataMember = lDataMember;
      m_objCollab = objCollab;
      if (objCollab) objCollab->m_binder = this;
      m_sPropNameArray = sPropNameArray;
    }
    // The new rows open on a new data object first: when the database refuses the filter, the old
    // data object, rows and bindings are still all there.
    std::shared_ptr<strongbox::IStrongbox> fresh = factory.CreateIStrongbox();
    // The member's key name is used both to reach the opened member and to bind the collection to
    // it.
    const QString keyName = factory.ConvertDataMember(member());
    QStringList fieldNames;
    // Without values, the data object creates the member from the filter text alone. With values,
    // it fetches with them, and the field names come from the opened member, or error 91 when
    // there is none.
    if (values.isEmpty()) {
      fieldNames = fresh->CreateDataMember(member(), sWhere);
    } else {
      fresh->Fetch(sWhere, values, member());
      fieldNames = CollaboratorGlobals::objectSet(fresh->GetDataMember(keyName)).fieldNames();
    }

    // The bindings go before the old data object, so nothing is listening while its rows are
    // destroyed.
    if (m_objBindingCollection) DestroyBindingCollection();
    if (m_objStrongbox) m_objStrongbox->DestroyDataMember(member());
    m_objStrongbox = std::move(fresh);

    m_objBindingCollection = std::make_unique<BindingCollection>();
    m_objBindingCollection->setDataMember(keyName);
    // Changes made through the bindings are written when the current row changes.
    m_objBindingCollection->setUpdateMode(BindingCollection::UpdateWhenRowChanges);
    m_objBindingCollection->setDataSource(m_objStrongbox);
    // Binding comes last, once the collection points at the new data object.
    bindOwner(fieldNames, sPropNameArray);
  });
}

void DynamicBaseCollab::DestroyBindingCollection() {
  m_trail.plain("DestroyBindingCollection", [&] {
    // Error 91 when there are no bindings, for example on a second call.
    if (!m_objBindingCollection) throw CollaboratorGlobals::objectNotSet();
    m_objBindingCollection.reset();
  });
}

void DynamicBaseCollab::RefreshCache() {
  m_trail.plain("RefreshCache", [&] { strongbox().RefreshCache(); });
}

void DynamicBaseCollab::ownerGone(BoundCollab* owner) {
  // A notice from any object other than the current owner is ignored.
  if (m_objCollab != owner) return;
  // Nothing may fill the fields of an owner that is gone.
  m_objBindingCollection.reset();
  m_objCollab = nullptr;
}

void DynamicBaseCollab::ownerPropertyChanged(const QString& propertyName) {
  // Dropped while no bindings exist, for example before set-up or after DestroyBindingCollection.
  if (m_objBindingCollection) m_objBindingCollection->PropertyChanged(propertyName);
}

strongbox::IStrongbox& DynamicBaseCollab::strongbox() const {
  return CollaboratorGlobals::objectSet(m_objStrongbox);
}

void DynamicBaseCollab::bindOwner(const QStringList& fieldNames, const PropNameArray& table) {
  if (!m_objCollab) throw CollaboratorGlobals::objectNotSet();
  // Column i binds the property in table[i]. A member with more fields than the table has slots
  // raises subscript out of range, after the earlier columns are already bound.
  for (int column = 0; column < fieldNames.size(); ++column) {
    if (column >= table.size())
      throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange, CollaboratorGlobals::librarySource());
    const QString& propertyName = table.at(column);
    if (!propertyName.isEmpty()) m_objCollab->bindProperty(*m_objBindingCollection, propertyName, column);
  }
}

}  // namespace collaborators
