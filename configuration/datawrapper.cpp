/*
 * Creates one data object through the factory when the wrapper is constructed, then forwards each
 * data-member operation to it. Every call is wrapped in a trail step under DataWrapper, and its
 * configuration member number is converted to the data layer's enum. Strongbox hands out the
 * shared pointer itself, so the bound classes use this same object.
 */
#include "configuration/datawrapper.h"

#include "database/factory.h"
#include "database/istrongbox.h"
#include "platform/core/errortrail.h"

namespace setupdesk {

namespace {
// A single trail, built once, serves every wrapper instance; its step names, such as EOF or
// Class_Initialize, can differ from the method names.
const platform::ErrorTrail kTrail(QStringLiteral("DataWrapper"));

// The member number goes through as it is, whether or not it is one of ours.
strongbox::enumDataMembers member(enumConfigMembers enDataMember) {
  // The values 20, 35, 71, 100, 114 and 115 pass through unchanged, so they must equal the data
  // layer's own member numbers.
  return static_cast<strongbox::enumDataMembers>(enDataMember);
}
}  // namespace

DataWrapper::DataWrapper()
    : m_objStrongbox(kTrail.plain("Class_Initialize", [] { return strongbox::Factory().CreateIStrongbox(); })) {}

DataWrapper::~DataWrapper() = default;

std::shared_ptr<strongbox::IStrongbox> DataWrapper::Strongbox() const {
  // Returns the pointer by value, which adds an owner that keeps the data object alive.
  return kTrail.plain("Strongbox", [&] { return m_objStrongbox; });
}

bool DataWrapper::IsEOF(enumConfigMembers enDataMember) {
  // The trail step is named EOF, not IsEOF, and the BOF check below does the same.
  return kTrail.plain("EOF", [&] { return m_objStrongbox->IsEOF(member(enDataMember)); });
}

bool DataWrapper::IsBOF(enumConfigMembers enDataMember) {
  return kTrail.plain("BOF", [&] { return m_objStrongbox->IsBOF(member(enDataMember)); });
}

bool DataWrapper::MoveNext(enumConfigMembers enDataMember) {
  return kTrail.plain("MoveNext", [&] { return m_objStrongbox->MoveNext(member(enDataMember)); });
}

bool DataWrapper::MoveLast(enumConfigMembers enDataMember) {
  return kTrail.plain("MoveLast", [&] { return m_objStrongbox->MoveLast(member(enDataMember)); });
}

bool DataWrapper::MovePrevious(enumConfigMembers enDataMember) {
  return kTrail.plain("MovePrevious", [&] { return m_objStrongbox->MovePrevious(member(enDataMember)); });
}

bool DataWrapper::MoveFirst(enumConfigMembers enDataMember) {
  return kTrail.plain("MoveFirst", [&] { return m_objStrongbox->MoveFirst(member(enDataMember)); });
}

QStringList DataWrapper::CreateDataMember(enumConfigMembers enDataMember, const QString& sWhere) {
  return kTrail.plain("CreateDataMember", [&] { return m_objStrongbox->CreateDataMember(member(enDataMember), sWhere); });
}

bool DataWrapper::Fetch(const QString& sWhere, enumConfigMembers enDataMember) {
  // Fetch and Find take the filter before the member, the reverse of CreateDataMember's order.
  return kTrail.plain("Fetch", [&] { return m_objStrongbox->Fetch(sWhere, member(enDataMember)); });
}

bool DataWrapper::Find(const QString& sWhere, enumConfigMembers enDataMember) {
  return kTrail.plain("Find", [&] { return m_objStrongbox->Find(sWhere, member(enDataMember)); });
}

bool DataWrapper::AddNew(enumConfigMembers enDataMember) {
  return kTrail.plain("AddNew", [&] { return m_objStrongbox->AddNew(member(enDataMember)); });
}

bool DataWrapper::Update(enumConfigMembers enDataMember) {
  return kTrail.plain("Update", [&] { return m_objStrongbox->Update(member(enDataMember)); });
}

bool DataWrapper::Delete(enumConfigMembers enDataMember) {
  return kTrail.plain("Delete", [&] { return m_objStrongbox->Delete(member(enDataMember)); });
}

}  // namespace setupdesk
