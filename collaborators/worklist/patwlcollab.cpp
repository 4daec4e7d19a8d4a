/*
 * Patient worklist over PS_AND_SAMPLES keyed by PS_ID, with its row work supplied by
 * WorklistCollab. Each setter except setLinkToSampleID stores the value and then reports the
 * property changed. FetchBySearch builds a filter from the base's starting filter plus optional
 * criteria. SetupPWLC obtains the LIS-ordered tests object before setting up the worklist, and
 * PrepForDestroy tears down the worklist first and then releases that object.
 */
#include "collaborators/worklist/patwlcollab.h"

#include "collaborators/worklist/basewlcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/collaboratorglobals.h"
#include "collaborators/worklist/listestorderedcollab.h"

namespace collaborators {

PatWLCollab::PatWLCollab()
    : WorklistCollab(QStringLiteral("PatWLCollab"), strongbox::PS_AND_SAMPLES, QStringLiteral("PS_ID"),
                     globals::STATUS_PENDING) {
  // These names are what the base's property-name table refers to. For example, slot 21 of the
  // PS_AND_SAMPLES table is "LinkToSampleID".
  declareProperty(QStringLiteral("ManDilFact"), &m_ManDilFact);
  declareProperty(QStringLiteral("AccNum"), &m_AccNum);
  declareProperty(QStringLiteral("LastName"), &m_LastName);
  declareProperty(QStringLiteral("FirstName"), &m_FirstName);
  declareProperty(QStringLiteral("Identifier"), &m_Identifier);
  declareProperty(QStringLiteral("Sex"), &m_Sex);
  declareProperty(QStringLiteral("Birthdate"), &m_Birthdate);
  declareProperty(QStringLiteral("PhysicianName"), &m_PhysicianName);
  declareProperty(QStringLiteral("Comments"), &m_Comments);
  declareProperty(QStringLiteral("LinkToSampleID"), &m_LinkToSampleID);
}

PatWLCollab::~PatWLCollab() = default;

void PatWLCollab::setManDilFact(int16_t value) {
  m_ManDilFact = value;
  // The change is reported only after the field holds the new value, so whatever reacts to the
  // notice reads the new value.
  PropertyChanged(QStringLiteral("ManDilFact"));
}

void PatWLCollab::setAccNum(const QString& value) {
  m_AccNum = value;
  PropertyChanged(QStringLiteral("AccNum"));
}

void PatWLCollab::setLastName(const QString& value) {
  m_LastName = value;
  PropertyChanged(QStringLiteral("LastName"));
}

void PatWLCollab::setFirstName(const QString& value) {
  m_FirstName = value;
  PropertyChanged(QStringLiteral("FirstName"));
}

void PatWLCollab::setIdentifier(const QString& value) {
  m_Identifier = value;
  PropertyChanged(QStringLiteral("Identifier"));
}

void PatWLCollab::setSex(globals::enumSex value) {
  m_Sex = value;
  PropertyChanged(QStringLiteral("Sex"));
}

void PatWLCollab::setBirthdate(double value) {
  m_Birthdate = value;
  PropertyChanged(QStringLiteral("Birthdate"));
}

void PatWLCollab::setPhysicianName(const QString& value) {
  m_PhysicianName = value;
  PropertyChanged(QStringLiteral("PhysicianName"));
}

void PatWLCollab::setComments(const QString& value) {
  m_Comments = value;
  PropertyChanged(QStringLiteral("Comments"));
}

strongbox::LookupDictionary PatWLCollab::LabelConfigInfo() {
  return trail().plain("LabelConfigInfo", [&] { return base().LabelConfigInfo(); });
}

bool PatWLCollab::FetchBySearch(int16_t nSampleCupNumber, const QString& sAccessionNumber,
                                const QString& sPatientLastName, const QString& sPatientFirstName) {
  return trail().plain("FetchBySearch", [&] {
    // The starting filter for the member (unfinished samples only) comes first. searchFilter adds
    // the cup criterion, and each textCriterion adds one column; a cup of 0 or an empty text adds
    // no criterion.
    const QString filter = searchFilter(BaseWLCollab::startingFilterFor(strongbox::PS_AND_SAMPLES), nSampleCupNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("Sam_AccessionNum"), sAccessionNumber) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("PS_LName"), sPatientLastName) +
                           CollaboratorGlobals::textCriterion(QStringLiteral("PS_FName"), sPatientFirstName);
    // The worklist is reopened under the whole assembled filter.
    return base().Fetch(filter);
  });
}

void PatWLCollab::SetupPWLC() {
  trail().plain("SetupPWLC", [&] {
    // The LIS-ordered tests object is requested first, so a failure there fails set-up before the
    // worklist is set up. The factory test checks exactly this trail.
    m_lisTestOrdered = CollaboratorFactory().LISTestOrderedCollab();
    setUpWorklist();
  });
}

void PatWLCollab::PrepForDestroy() {
  trail().plain("PrepForDestroy", [&] {
    // If the LIS-ordered object is already gone, objectSet raises only after the worklist has been
    // torn down.
    tearDownWorklist();
    CollaboratorGlobals::objectSet(m_lisTestOrdered).PrepForDestroy();
    m_lisTestOrdered.reset();
  });
}

void PatWLCollab::RefreshCache() {
  trail().plain("RefreshCache", [&] { base().RefreshCache(); });
}

}  // namespace collaborators
