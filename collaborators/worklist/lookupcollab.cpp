/*
 * Gives each look-up a worklist base over one data member, created in initialize and released by
 * PrepForDestroy. Find builds one equality condition on the id column given at construction.
 */
#include "collaborators/worklist/lookupcollab.h"

#include "collaborators/worklist/basewlcollab.h"
#include "collaborators/worklist/collaboratorglobals.h"

namespace collaborators {

LookUpCollab::LookUpCollab(QString className, strongbox::enumDataMembers member, QString idColumn)
    : m_trail(std::move(className)), m_member(member), m_idColumn(std::move(idColumn)) {}

LookUpCollab::~LookUpCollab() = default;

bool LookUpCollab::Find(int32_t lID) {
  return m_trail.plain("Find", [&] {
    // For id 7 the condition is "<idColumn> = 7". The number is written by QString::number, so it
    // needs no quoting.
    return CollaboratorGlobals::objectSet(m_worklistBase).Find(m_idColumn + QStringLiteral(" = ") + QString::number(lID));
  });
}

bool LookUpCollab::MoveFirst() {
  return m_trail.plain("MoveFirst", [&] { return CollaboratorGlobals::objectSet(m_worklistBase).MoveFirst(); });
}

void LookUpCollab::PrepForDestroy() {
  m_trail.plain("PrepForDestroy", [&] {
    CollaboratorGlobals::objectSet(m_worklistBase).PrepForDestroy();
    m_worklistBase.reset();
  });
}

void LookUpCollab::initialize() {
  m_trail.plain("Class_Initialize", [&] {
    m_worklistBase = std::make_unique<BaseWLCollab>();
    m_worklistBase->SetupBWLC(m_member, *this);
  });
}

}  // namespace collaborators
