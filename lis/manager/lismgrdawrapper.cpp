/*
 * Forwards each database call to one shared data object inside a trail named after the wrapper, so
 * a failure raised there gets " | LISMgrDAWrapper::<call>" added. The wrapper holds no state
 * beyond that pointer. Manager hands Strongbox() on to its booking and received-message stores.
 */
#include "lis/manager/spacedtrail.h"
#include "lis/manager/lismgrdawrapper.h"

#include "database/factory.h"
#include "database/istrongbox.h"
#include "platform/core/error.h"

namespace hostlink {

namespace {
// Fixes the class name, so each method passes only its own procedure name.
template <typename Call>
auto withTrail(const char* procedure, Call&& call) {
  return withSpacedTrail(QStringLiteral("LISMgrDAWrapper"), procedure, std::forward<Call>(call));
}
}  // namespace

using strongbox::enumDataMembers;

// The data object is created inside the trail, so a factory failure reads as Class_Initialize.
LISMgrDAWrapper::LISMgrDAWrapper()
    : m_strongbox(withTrail("Class_Initialize", [] { return strongbox::Factory().CreateIStrongbox(); })) {}

LISMgrDAWrapper::LISMgrDAWrapper(std::shared_ptr<strongbox::IStrongbox> strongbox) : m_strongbox(std::move(strongbox)) {}

// Each call names itself as the procedure and returns the data object's answer unchanged.
bool LISMgrDAWrapper::MoveNext(strongbox::enumDataMembers m) { return withTrail("MoveNext", [&] { return m_strongbox->MoveNext(m); }); }
bool LISMgrDAWrapper::MoveFirst(strongbox::enumDataMembers m) { return withTrail("MoveFirst", [&] { return m_strongbox->MoveFirst(m); }); }
bool LISMgrDAWrapper::MoveLast(strongbox::enumDataMembers m) { return withTrail("MoveLast", [&] { return m_strongbox->MoveLast(m); }); }
bool LISMgrDAWrapper::Update(strongbox::enumDataMembers m) { return withTrail("Update", [&] { return m_strongbox->Update(m); }); }
bool LISMgrDAWrapper::AddNew(strongbox::enumDataMembers m) { return withTrail("AddNew", [&] { return m_strongbox->AddNew(m); }); }
bool LISMgrDAWrapper::Requery(strongbox::enumDataMembers m) { return withTrail("Requery", [&] { return m_strongbox->Requery(m); }); }

QStringList LISMgrDAWrapper::CreateDataMember(strongbox::enumDataMembers m, const QString& sWhere) {
  return withTrail("CreateDataMember", [&] { return m_strongbox->CreateDataMember(m, sWhere); });
}

// The data object's Fetch takes the filter first and the member last. The wrapper keeps the member
// first, like its other calls.
bool LISMgrDAWrapper::Fetch(strongbox::enumDataMembers m, const QString& sWhere) {
  return withTrail("Fetch", [&] { return m_strongbox->Fetch(sWhere, m); });
}

bool LISMgrDAWrapper::Fetch(strongbox::enumDataMembers m, const QString& sWhere, const QVariantList& parameters) {
  return withTrail("Fetch", [&] { return m_strongbox->Fetch(sWhere, parameters, m); });
}

}  // namespace hostlink
