/*
 * Supplies the shared machinery behind the worklist and look-up collaborators. SetupBWLC creates
 * the look-up archive and the configuration view, records the owner, and sets up a data-bound base
 * with the data member's property-name table and starting filter. Fetches, moves and look-ups then
 * forward to those objects, each run through the error trail under its operation name. Cup
 * numbering keeps a process-wide counter in CollaboratorGlobals and skips cups that unfinished
 * samples hold. PrepForDestroy releases the data-bound base and the configuration view.
 */
#include "collaborators/worklist/basewlcollab.h"

#include "globals/varenluxglobals.h"

#include "collaborators/worklist/boundcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/configcollab.h"
#include "collaborators/worklist/dynamicbasecollab.h"
#include "database/factory.h"

#include <QSet>
#include <utility>
#include <vector>

namespace collaborators {

using namespace strongbox;

namespace {

// The highest cup number; cups run from 1 to this value.
constexpr int16_t kLastCup = 999;

// Position of each bound property in the four sample members: the detail table's columns first, then
// those of Samples (which start at 11, 7, 5 and 9); -1 where the member does not show the property.
struct SamplePosition {
  const char* property;
  int patient;   // member 1
  int verifier;  // member 4
  int control;   // member 5
  int adjustor;  // member 6
};
// The Samples columns keep the same offsets in every member: SampleID +0, SampleStatus +2,
// ManDilFact +3, SampleCupNum +5, AccNum +7, TimeCreated +9. For example, verifier rows start
// Samples at 7, so TimeCreated is at 16.
constexpr SamplePosition kSamplePositions[] = {
    {"PrimaryKey", 0, 0, 0, 0},          {"LastName", 2, -1, -1, -1},
    {"FirstName", 3, -1, -1, -1},        {"Identifier", 4, -1, -1, -1},
    {"Sex", 5, -1, -1, -1},              {"Birthdate", 6, -1, -1, -1},
    {"PhysicianName", 7, -1, -1, -1},    {"Comments", 8, -1, -1, -1},
    {"VerifierLotNum", -1, 2, -1, -1},   {"VerifierLevel", -1, 3, -1, -1},
    {"VerifierLowRange", -1, 4, -1, -1}, {"VerifierHighRange", -1, 5, -1, -1},
    {"ControlsID", -1, -1, 2, -1},       {"ControlLevel", -1, -1, 3, -1},
    {"AdjustorsID", -1, -1, -1, 2},      {"SampleID", 11, 7, 5, 9},
    {"SampleStatus", 13, 9, 7, 11},      {"ManDilFact", 14, 10, 8, -1},
    {"SampleCupNum", 16, 12, 10, 14},    {"AccNum", 18, 14, -1, -1},
    {"TimeCreated", 20, 16, 14, 18},     {"LinkToSampleID", 21, -1, -1, -1},
};

// Member 12 (every column of Tests, Kits, then Adjustors) and member 33 (every column of Controls).
const std::vector<std::pair<int, const char*>> kAdjustorLookUpPositions = {
    {1, "TestName"}, {52, "KitLot"}, {64, "AdjLot"}, {65, "AdjLevel"}};
const std::vector<std::pair<int, const char*>> kControlLookUpPositions = {
    {1, "CtlName"}, {3, "CtlLot"}, {6, "CtlActive"}};

// Non-sample members get -1, which the callers treat as "not shown".
int samplePosition(const SamplePosition& entry, enumDataMembers member) {
  switch (member) {
    case PS_AND_SAMPLES: return entry.patient;
    case VS_AND_SAMPLES: return entry.verifier;
    case CLS_AND_SAMPLES: return entry.control;
    case AS_AND_SAMPLES: return entry.adjustor;
    default: return -1;
  }
}

bool isSampleMember(enumDataMembers member) {
  return member == PS_AND_SAMPLES || member == VS_AND_SAMPLES || member == CLS_AND_SAMPLES || member == AS_AND_SAMPLES;
}

// The next number after `cup`: 1 to 999, and 1 after 999 or after anything out of that range.
int16_t cupAfter(int16_t cup) { return static_cast<int16_t>(cup < 0 || cup > kLastCup - 1 ? 1 : cup + 1); }

}  // namespace

BaseWLCollab::BaseWLCollab() : RowOperations<DynamicBaseCollab>(QStringLiteral("BaseWLCollab")) {}

// Releases the configuration view, then the archive, then the data-bound base, instead of the
// default reverse-declaration order, which would drop the data-bound base first.
BaseWLCollab::~BaseWLCollab() {
  m_configView.reset();
  m_lookUpArchive.reset();
  m_dataBoundBase.reset();
}

// Starts from the empty table and names only the positions the member shows. For VS_AND_SAMPLES
// this gives PrimaryKey at 0, VerifierLotNum at 2 and SampleID at 7. Members that are neither
// sample nor look-up members get the empty table.
PropNameArray BaseWLCollab::propNameArrayFor(enumDataMembers member) {
  PropNameArray table = CollaboratorGlobals::emptyPropNameArray();
  if (isSampleMember(member)) {
    for (const SamplePosition& entry : kSamplePositions)
      if (const int position = samplePosition(entry, member); position >= 0)
        table[position] = QString::fromLatin1(entry.property);
  } else if (member == TESTS_KITS_ADJUSTORS || member == CONTROLS_DATA) {
    for (const auto& [position, property] : member == TESTS_KITS_ADJUSTORS ? kAdjustorLookUpPositions : kControlLookUpPositions)
      table[position] = QString::fromLatin1(property);
  }
  return table;
}

// Sample members start with the rows whose status is below the finished value, which
// globals::withFinishedStatus puts in place of the placeholder. Look-up members start with no
// filter.
QString BaseWLCollab::startingFilterFor(enumDataMembers member) {
  return isSampleMember(member) ? globals::withFinishedStatus(QStringLiteral("(Sam_Status < {{Finished}})")) : QString();
}

TestKitTable BaseWLCollab::TestKitInfo(int32_t lSampleID) {
  return m_trail.plain("TestKitInfo", [&] { return archive().TestKitInfo(lSampleID); });
}

LookupDictionary BaseWLCollab::TestCodes(int32_t lControlID, uint8_t byControlLevel) {
  return m_trail.plain("TestCodes", [&] { return archive().TestCodes(lControlID, byControlLevel); });
}

LookupDictionary BaseWLCollab::KitLotNums(int32_t lTestID) {
  return m_trail.plain("KitLotNums", [&] { return archive().KitLotNumbers(lTestID); });
}

LookupDictionary BaseWLCollab::AdjustorLotNums(int32_t lKitID) {
  return m_trail.plain("AdjustorLotNums", [&] { return archive().AdjustorLotNums(lKitID); });
}

LookupDictionary BaseWLCollab::AdjustorLevels(int32_t lKitID) {
  return m_trail.plain("AdjustorLevels", [&] { return archive().AdjustorLevels(lKitID); });
}

LookupDictionary BaseWLCollab::ControlNames() {
  return m_trail.plain("ControlNames", [&] { return archive().ControlNames(); });
}

LookupDictionary BaseWLCollab::ControlLotNums(const QString& sControlName) {
  return m_trail.plain("ControlLotNums", [&] { return archive().ControlLotNums(sControlName); });
}

LookupDictionary BaseWLCollab::ControlLevels(int32_t lControlID) {
  return m_trail.plain("ControlLevels", [&] { return archive().ControlLevels(lControlID); });
}

LookupDictionary BaseWLCollab::LabelConfigInfo() {
  return m_trail.plain("LabelConfigInfo", [&] { return archive().LabelConfInfo(); });
}

// Requeries before reading, so a setting saved since the last call is seen.
bool BaseWLCollab::AutoNumberState() {
  return m_trail.plain("Get AutoNumberState", [&] {
    ConfigCollab& view = CollaboratorGlobals::objectSet(m_configView);
    view.Requery();
    return view.AutoNumberState();
  });
}

// Example: last cup 998, with 999 and 1 held. cupAfter gives 999, which is held, then 1, also
// held, then 2, which is free; the counter becomes 2 and 2 is returned. Without an archive no cup
// is skipped.
int16_t BaseWLCollab::NextSampleCup() {
  return m_trail.plain("Get NextSampleCup", [&] {
    const int16_t last = CollaboratorGlobals::lastSampleCup();
    int16_t cup = cupAfter(last);
    if (m_lookUpArchive) {
      const QList<int16_t> held = m_lookUpArchive->UnfinishedSampleCups();
      const QSet<int16_t> inUse(held.begin(), held.end());
      // With every cup held there is no free one: the plain next number is handed out, and the
      // duplicate check still tells the user.
      for (int tried = 0; inUse.contains(cup) && tried < kLastCup; ++tried) cup = cupAfter(cup);
      if (inUse.contains(cup)) cup = cupAfter(last);
    }
    // The counter is stored even in the fallback case, so the next call continues from the cup
    // just handed out.
    CollaboratorGlobals::setLastSampleCup(cup);
    return cup;
  });
}

// The value is stored as the last cup handed out, so after 10 the next NextSampleCup gives 11
// unless 11 is held.
void BaseWLCollab::setStartingSampleCup(int16_t nStartingSampleCup) {
  CollaboratorGlobals::setLastSampleCup(nStartingSampleCup);
}

// Leaves out the owner's current sample, so a row being edited does not count its own saved cup;
// with no owner sample the id passed is 0.
bool BaseWLCollab::IsSampleCupDup(int16_t nSampleCupNum) {
  return m_trail.plain("IsSampleCupDup",
                       [&] { return archive().IsSampleCupDuplicateOfOther(nSampleCupNum, ownerSampleID()); });
}

bool BaseWLCollab::Fetch(const QString& sWhere) {
  return m_trail.plain("Fetch", [&] { return CollaboratorGlobals::objectSet(m_dataBoundBase).Fetch(sWhere); });
}

// A fixed filter: only status 0, unlike the starting filter's "below finished".
bool BaseWLCollab::FetchPendingOnly() {
  return m_trail.plain("FetchPendingOnly", [&] {
    return CollaboratorGlobals::objectSet(m_dataBoundBase).Fetch(QStringLiteral("(Sam_Status = 0)"));
  });
}

bool BaseWLCollab::GoToRec(const QString& sPriKeyFieldName, int32_t lPrimaryKey) {
  return m_trail.plain("GoToRec", [&] {
    return CollaboratorGlobals::objectSet(m_dataBoundBase).GoToRec(sPriKeyFieldName, lPrimaryKey);
  });
}

// Creates the archive and configuration view first, records the owner, then replaces any earlier
// data-bound base with a new one for this member. The owner is kept as a raw pointer.
void BaseWLCollab::SetupBWLC(enumDataMembers enWLDataMember, BoundCollab& objCollab) {
  m_trail.plain("SetBWLC", [&] {
    const Factory factory;
    const CollaboratorFactory collaboratorFactory;
    m_lookUpArchive = factory.CreateWLSupportArchive();
    m_configView = collaboratorFactory.ConfigCollab();
    m_owner = &objCollab;
    m_dataBoundBase = std::make_unique<DynamicBaseCollab>();
    m_dataBoundBase->SetupDBC(enWLDataMember, objCollab, propNameArrayFor(enWLDataMember),
                              startingFilterFor(enWLDataMember));
  });
}

// Tears down the binding collection before the base is dropped, and prepares the configuration
// view before releasing it. The look-up archive is kept.
void BaseWLCollab::PrepForDestroy() {
  m_trail.plain("PrepForDestroy", [&] {
    CollaboratorGlobals::objectSet(m_dataBoundBase).DestroyBindingCollection();
    m_dataBoundBase.reset();
    CollaboratorGlobals::objectSet(m_configView).PrepForDestroy();
    m_configView.reset();
  });
}

void BaseWLCollab::RefreshCache() {
  m_trail.plain("RefreshCache", [&] { CollaboratorGlobals::objectSet(m_dataBoundBase).RefreshCache(); });
}

int32_t BaseWLCollab::ownerSampleID() const {
  // Built once and reused by every call.
  static const QString kSampleID = QStringLiteral("SampleID");
  // Returns 0 before SetupBWLC and for owners that declare no SampleID property.
  if (!m_owner || !m_owner->hasProperty(kSampleID)) return 0;
  return m_owner->propertyValue(kSampleID).toInt();
}

// Reaches the archive through CollaboratorGlobals::objectSet, the same way the other members reach
// the objects they hold.
IWLSupportArchive& BaseWLCollab::archive() const { return CollaboratorGlobals::objectSet(m_lookUpArchive); }

}  // namespace collaborators
