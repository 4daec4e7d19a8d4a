/*
 * Forwards each record-walking and query call of the adjustment log to its own strongbox data
 * object. Each call converts the int32_t data member number to the strongbox enumeration and runs
 * inside the error trail under its operation name. The object is created once in the constructor
 * and shared through Strongbox so the log records can bind to it. The positioning calls, Fetch and
 * Find all act on the member named in each call.
 */
#include "kits/dawrapper.h"

#include "database/factory.h"
#include "database/istrongbox.h"

namespace calibledger {

namespace {
// A plain cast, so the log's member numbers are used as the data object's own values.
strongbox::enumDataMembers member(int32_t value) { return static_cast<strongbox::enumDataMembers>(value); }
}  // namespace

DAWrapper::DAWrapper() : m_objStrongbox(strongbox::Factory().CreateIStrongbox()) {}

DAWrapper::~DAWrapper() = default;

std::shared_ptr<strongbox::IStrongbox> DAWrapper::Strongbox() const {
  return m_trail.plain("Strongbox", [&] { return m_objStrongbox; });
}

bool DAWrapper::IsEOF(int32_t enDataMember) const {
  return m_trail.plain("EOF", [&] { return m_objStrongbox->IsEOF(member(enDataMember)); });
}

bool DAWrapper::IsBOF(int32_t enDataMember) const {
  return m_trail.plain("BOF", [&] { return m_objStrongbox->IsBOF(member(enDataMember)); });
}

bool DAWrapper::MoveNext(int32_t enDataMember) {
  return m_trail.plain("MoveNext", [&] { return m_objStrongbox->MoveNext(member(enDataMember)); });
}

bool DAWrapper::MoveLast(int32_t enDataMember) {
  return m_trail.plain("MoveLast", [&] { return m_objStrongbox->MoveLast(member(enDataMember)); });
}

bool DAWrapper::MovePrevious(int32_t enDataMember) {
  return m_trail.plain("MovePrevious", [&] { return m_objStrongbox->MovePrevious(member(enDataMember)); });
}

bool DAWrapper::MoveFirst(int32_t enDataMember) {
  return m_trail.plain("MoveFirst", [&] { return m_objStrongbox->MoveFirst(member(enDataMember)); });
}

QStringList DAWrapper::CreateDataMember(int32_t enDataMember, const QString& sWhere) {
  return m_trail.plain("CreateDataMember",
                       [&] { return m_objStrongbox->CreateDataMember(member(enDataMember), sWhere); });
}

bool DAWrapper::Fetch(const QString& sWhere, int32_t enDataMember) {
  return m_trail.plain("Fetch", [&] { return m_objStrongbox->Fetch(sWhere, member(enDataMember)); });
}

bool DAWrapper::Find(const QString& sWhere, int32_t enDataMember) {
  return m_trail.plain("Find", [&] { return m_objStrongbox->Find(sWhere, member(enDataMember)); });
}

}  // namespace calibledger
