/*
 * Forwards each navigation, fetch and update call to one data object that is created during
 * construction. Each call converts the int32_t member number to the data layer's enum and runs
 * inside withSpacedTrail. A result therefore passes through unchanged, while a failure keeps its
 * error and gains the operation's name in its source.
 */
#include "lis/screen/lisscreendawrapper.h"

#include "database/factory.h"
#include "database/istrongbox.h"
#include "lis/manager/spacedtrail.h"

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("LISScreenDAWrapper");
// This is a plain cast with no range check, so a number outside the enum reaches the data object
// unchanged.
strongbox::enumDataMembers member(int32_t value) { return static_cast<strongbox::enumDataMembers>(value); }
}  // namespace

using hostlink::withSpacedTrail;

// The data object is created inside a trail named Class_Initialize, so a creation failure reports
// that name rather than the constructor's.
LISScreenDAWrapper::LISScreenDAWrapper()
    : m_objStrongbox(withSpacedTrail(kClass, "Class_Initialize", [] { return strongbox::Factory().CreateIStrongbox(); })) {}

LISScreenDAWrapper::~LISScreenDAWrapper() = default;

// IsEOF and IsBOF report under the trail names EOF and BOF, not under their method names.
bool LISScreenDAWrapper::IsEOF(int32_t m) const {
  return withSpacedTrail(kClass, "EOF", [&] { return m_objStrongbox->IsEOF(member(m)); });
}
bool LISScreenDAWrapper::IsBOF(int32_t m) const {
  return withSpacedTrail(kClass, "BOF", [&] { return m_objStrongbox->IsBOF(member(m)); });
}
bool LISScreenDAWrapper::MoveNext(int32_t m) {
  return withSpacedTrail(kClass, "MoveNext", [&] { return m_objStrongbox->MoveNext(member(m)); });
}
bool LISScreenDAWrapper::MoveLast(int32_t m) {
  return withSpacedTrail(kClass, "MoveLast", [&] { return m_objStrongbox->MoveLast(member(m)); });
}
bool LISScreenDAWrapper::MovePrevious(int32_t m) {
  return withSpacedTrail(kClass, "MovePrevious", [&] { return m_objStrongbox->MovePrevious(member(m)); });
}
bool LISScreenDAWrapper::MoveFirst(int32_t m) {
  return withSpacedTrail(kClass, "MoveFirst", [&] { return m_objStrongbox->MoveFirst(member(m)); });
}
bool LISScreenDAWrapper::Update(int32_t m) {
  return withSpacedTrail(kClass, "Update", [&] { return m_objStrongbox->Update(member(m)); });
}
QStringList LISScreenDAWrapper::CreateDataMember(int32_t m, const QString& sWhere) {
  return withSpacedTrail(kClass, "CreateDataMember", [&] { return m_objStrongbox->CreateDataMember(member(m), sWhere); });
}
bool LISScreenDAWrapper::Fetch(const QString& sWhere, int32_t m) {
  return withSpacedTrail(kClass, "Fetch", [&] { return m_objStrongbox->Fetch(sWhere, member(m)); });
}
// Both Fetch overloads report under the same trail name, so a failure's source does not say which
// overload failed.
bool LISScreenDAWrapper::Fetch(const QString& sWhere, const QVariantList& values, int32_t m) {
  return withSpacedTrail(kClass, "Fetch", [&] { return m_objStrongbox->Fetch(sWhere, values, member(m)); });
}
bool LISScreenDAWrapper::Find(const QString& sWhere, int32_t m) {
  return withSpacedTrail(kClass, "Find", [&] { return m_objStrongbox->Find(sWhere, member(m)); });
}
bool LISScreenDAWrapper::Requery(int32_t m) {
  return withSpacedTrail(kClass, "Requery", [&] { return m_objStrongbox->Requery(member(m)); });
}

}  // namespace hostpanel
