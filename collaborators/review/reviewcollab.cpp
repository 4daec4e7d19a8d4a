/*
 * Owns the one data-bound base that each review collaborator reads through. setUpReview creates
 * and binds it, the fetches pass filters to it, rowTarget hands it to the row navigation, and
 * PrepForDestroy destroys its bindings and releases it.
 */
#include "collaborators/review/reviewcollab.h"

namespace collaborators {

ReviewCollab::ReviewCollab(const QString& className) : RowNavigation<DynamicBaseCollab>(className), m_trail(className) {}

ReviewCollab::~ReviewCollab() = default;

void ReviewCollab::PrepForDestroy() {
  m_trail.plain("PrepForDestroy", [&] {
    CollaboratorGlobals::objectSet(m_dataBoundBase).DestroyBindingCollection();
    m_dataBoundBase.reset();
  });
}

void ReviewCollab::setUpReview(strongbox::enumDataMembers member, const PropNameArray& table, const QString& filter) {
  m_dataBoundBase = std::make_unique<DynamicBaseCollab>();
  // Applies the flag stored earlier, so a setKeepDataObject call made before set-up still reaches
  // the new base.
  m_dataBoundBase->setKeepDataObject(m_keepDataObject);
  m_dataBoundBase->SetupDBC(member, *this, table, filter);
}

void ReviewCollab::setKeepDataObject(bool keep) {
  m_keepDataObject = keep;
  if (m_dataBoundBase) m_dataBoundBase->setKeepDataObject(keep);
}

bool ReviewCollab::fetch(const QString& filter) { return CollaboratorGlobals::objectSet(m_dataBoundBase).Fetch(filter); }

bool ReviewCollab::fetch(const QString& filter, const QVariantList& values) {
  return CollaboratorGlobals::objectSet(m_dataBoundBase).Fetch(filter, values);
}

}  // namespace collaborators
