/*
 * Holds what every worklist collaborator shares. The constructor records the class name for the
 * error trail, the data member, the key column and the starting status, and declares five shared
 * sample properties. Most operations forward one to one to a BaseWLCollab through base(), each
 * wrapped in a named trail step. The base exists only between setUpWorklist, which creates and
 * binds it, and tearDownWorklist, which lets it prepare and then releases it. rowTarget hands that
 * same pointer to RowOperations, so it is null outside that span.
 */
#include "collaborators/worklist/worklistcollab.h"

#include "collaborators/worklist/basewlcollab.h"
#include "collaborators/worklist/collaboratorglobals.h"

namespace collaborators {

// These explicit instantiations pair with the extern template declarations in the header, so both
// templates are compiled for BaseWLCollab here only.
template class RowNavigation<BaseWLCollab>;
template class RowOperations<BaseWLCollab>;

WorklistCollab::WorklistCollab(const QString& className, strongbox::enumDataMembers member, QString keyColumn,
                               globals::enumStatus initialStatus)
    : RowOperations<BaseWLCollab>(className), m_trail(className), m_member(member), m_keyColumn(std::move(keyColumn)), m_SampleStatus(initialStatus) {
  declareProperty(QStringLiteral("PrimaryKey"), &m_PrimaryKey);
  declareProperty(QStringLiteral("SampleID"), &m_SampleID);
  declareProperty(QStringLiteral("SampleStatus"), &m_SampleStatus);
  declareProperty(QStringLiteral("SampleCupNum"), &m_SampleCupNum);
  declareProperty(QStringLiteral("TimeCreated"), &m_TimeCreated);
}

WorklistCollab::~WorklistCollab() = default;

// Only the cup setter raises a property change; the other shared setters in the header assign
// silently.
void WorklistCollab::setSampleCupNum(int16_t value) {
  m_SampleCupNum = value;
  PropertyChanged(QStringLiteral("SampleCupNum"));
}

strongbox::TestKitTable WorklistCollab::TestKitInfo() {
  // The base looks up whichever SampleID is held at the time of the call.
  return m_trail.plain("TestKitInfo", [&] { return base().TestKitInfo(m_SampleID); });
}

bool WorklistCollab::AutoNumberState() {
  return m_trail.plain("Get AutoNumberState", [&] { return base().AutoNumberState(); });
}

int16_t WorklistCollab::NextSampleCup() {
  return m_trail.plain("Get NextSampleCup", [&] { return base().NextSampleCup(); });
}

void WorklistCollab::setStartingSampleCup(int16_t nStartingSampleCup) {
  m_trail.plain("Let StartingSampleCup", [&] { base().setStartingSampleCup(nStartingSampleCup); });
}

bool WorklistCollab::IsSampleCupDup(int16_t nSampleCupNum) {
  return m_trail.plain("IsSampleCupDup", [&] { return base().IsSampleCupDup(nSampleCupNum); });
}

bool WorklistCollab::Fetch(const QString& sWhere) {
  return m_trail.plain("Fetch", [&] {
    // An empty filter is swapped for the base's starting filter for this object's data member; any
    // other text goes through unchanged.
    return base().Fetch(sWhere.isEmpty() ? BaseWLCollab::startingFilterFor(m_member) : sWhere);
  });
}

bool WorklistCollab::FetchPendingOnly() {
  return m_trail.plain("FetchPendingOnly", [&] { return base().FetchPendingOnly(); });
}

bool WorklistCollab::GoToRec(int32_t lPrimaryKey) {
  // The key column comes from the subclass, for example VS_ID for the verifier worklist.
  return m_trail.plain("GoToRec", [&] { return base().GoToRec(m_keyColumn, lPrimaryKey); });
}

void WorklistCollab::PrepForDestroy() {
  m_trail.plain("PrepForDestroy", [&] { tearDownWorklist(); });
}

void WorklistCollab::setUpWorklist() {
  // The base is stored before SetupBWLC runs, and it receives this object as the target to bind
  // to.
  m_worklistBase = std::make_unique<BaseWLCollab>();
  m_worklistBase->SetupBWLC(m_member, *this);
}

void WorklistCollab::tearDownWorklist() {
  // The base has to prepare before reset, because once it is reset base() has nothing to reach.
  base().PrepForDestroy();
  m_worklistBase.reset();
}

QString WorklistCollab::searchFilter(const QString& statusClause, int16_t nSampleCupNumber) {
  // The cup criterion is appended right after the caller's status clause.
  return statusClause + CollaboratorGlobals::numberCriterion(QStringLiteral("Sam_CupNum"), nSampleCupNumber);
}

bool WorklistCollab::fetchPendingByCup(int16_t nSampleCupNumber) {
  // Uses the same pending-status clause as the verifier search, but adds no other criteria.
  return base().Fetch(searchFilter(QStringLiteral("(Sam_Status = 0)"), nSampleCupNumber));
}

// Goes through CollaboratorGlobals::objectSet on the owned pointer, while rowTarget returns that
// pointer raw.
BaseWLCollab& WorklistCollab::base() const { return CollaboratorGlobals::objectSet(m_worklistBase); }

}  // namespace collaborators
