/*
 * Each operation runs through step against the data object made in the constructor. step runs the
 * call and, on a platform::Error, adds the class name and the operation to the error's trail, then
 * rethrows it unchanged otherwise.
 */
#include "logs/dawrapperbase.h"

#include "database/factory.h"
#include "database/istrongbox.h"
#include "platform/core/error.h"

namespace logs {

namespace {
strongbox::enumDataMembers member(int32_t value) { return static_cast<strongbox::enumDataMembers>(value); }
}  // namespace

// The return type follows the body, so one helper serves the bool and QStringList operations
// alike.
template <typename Body>
auto DAWrapperBase::step(const char* procedure, Body&& body) const {
  try {
    return body();
  } catch (platform::Error& error) {
    error.addSpacedTrail(m_className, QString::fromLatin1(procedure));
    throw;
  }
}

DAWrapperBase::DAWrapperBase(QString className) : m_className(std::move(className)) {
  // A failure to create the data object is tagged Class_Initialize and leaves the constructor by
  // the exception, so no wrapper exists without its data object.
  m_objStrongbox = step("Class_Initialize", [] { return strongbox::Factory().CreateIStrongbox(); });
}

DAWrapperBase::~DAWrapperBase() = default;

bool DAWrapperBase::IsEOF(int32_t enDataMember) const {
  return step("EOF", [&] { return m_objStrongbox->IsEOF(member(enDataMember)); });
}

bool DAWrapperBase::IsBOF(int32_t enDataMember) const {
  return step("BOF", [&] { return m_objStrongbox->IsBOF(member(enDataMember)); });
}

bool DAWrapperBase::Fetch(const QString& sWhere, int32_t enDataMember) {
  return step("Fetch", [&] { return m_objStrongbox->Fetch(sWhere, member(enDataMember)); });
}

bool DAWrapperBase::MoveFirst(int32_t enDataMember) {
  return step("MoveFirst", [&] { return m_objStrongbox->MoveFirst(member(enDataMember)); });
}

bool DAWrapperBase::MoveNext(int32_t enDataMember) {
  return step("MoveNext", [&] { return m_objStrongbox->MoveNext(member(enDataMember)); });
}

QStringList DAWrapperBase::CreateDataMember(int32_t enDataMember, const QString& sWhere) {
  return step("CreateDataMember", [&] { return m_objStrongbox->CreateDataMember(member(enDataMember), sWhere); });
}

}  // namespace logs
