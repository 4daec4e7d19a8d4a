/*
 * Binds a collaborator to LISTests through a data-bound base of its own. SetupLISTOC builds the
 * property-name table from the position list and opens the base under LISTst_ResultsID = -1, and
 * the factory test expects no rows from that. FetchByAccNum then reopens the base under an
 * accession filter, and GoToRec moves to a row by key. Every call reaches the base through base(),
 * so any call before SetupLISTOC or after PrepForDestroy raises the object-not-set error.
 */
#include "collaborators/worklist/listestorderedcollab.h"

#include "collaborators/worklist/collaboratorglobals.h"
#include "collaborators/worklist/dynamicbasecollab.h"
#include "platform/core/variantconvert.h"
#include "platform/db/sqlquote.h"

namespace collaborators {

namespace {
// Slot i of the property-name table: the property that shows column i of LISTests.
const char* const kPropertiesByPosition[] = {
    "PrimaryKey", "Identifier",  "LastName",      "FirstName", "Sex",     "Birthdate",   "AccNum",     "TestName", "Priority",
    "OrderDate",  "CollectTime", "PhysicianName", "UserOne",   "UserTwo", "TimeCreated", "SampleType", "ResultsID"};
}  // namespace

// The names declared here must match kPropertiesByPosition exactly, because the base binds each
// slot of the table by property name to the column at that position.
LISTestOrderedCollab::LISTestOrderedCollab() : RowOperations<DynamicBaseCollab>(QStringLiteral("LISTestOrderedCollab")) {
  declareProperty(QStringLiteral("PrimaryKey"), &m_PrimaryKey);
  declareProperty(QStringLiteral("Identifier"), &m_Identifier);
  declareProperty(QStringLiteral("LastName"), &m_LastName);
  declareProperty(QStringLiteral("FirstName"), &m_FirstName);
  declareProperty(QStringLiteral("Sex"), &m_Sex);
  declareProperty(QStringLiteral("Birthdate"), &m_Birthdate);
  declareProperty(QStringLiteral("AccNum"), &m_AccNum);
  declareProperty(QStringLiteral("TestName"), &m_TestName);
  declareProperty(QStringLiteral("Priority"), &m_Priority);
  declareProperty(QStringLiteral("OrderDate"), &m_OrderDate);
  declareProperty(QStringLiteral("CollectTime"), &m_CollectTime);
  declareProperty(QStringLiteral("PhysicianName"), &m_PhysicianName);
  declareProperty(QStringLiteral("UserOne"), &m_UserOne);
  declareProperty(QStringLiteral("UserTwo"), &m_UserTwo);
  declareProperty(QStringLiteral("TimeCreated"), &m_TimeCreated);
  declareProperty(QStringLiteral("SampleType"), &m_SampleType);
  declareProperty(QStringLiteral("ResultsID"), &m_ResultsID);
}

LISTestOrderedCollab::~LISTestOrderedCollab() = default;

bool LISTestOrderedCollab::FetchByAccNum(const QVariant& sAccNum, globals::enumSampleType enSampleType) {
  return m_trail.plain("FetchByAccNum", [&] {
    // Null or empty becomes the empty text and any other value is converted to text, so a whole
    // number arrives as its digits.
    const QString accession =
        platform::VariantConvert::isNullOrEmpty(sAccNum) ? QString() : platform::VariantConvert::toText(sAccNum);
    // The accession enters the condition only through SqlQuote::text, so it is compared as data.
    // LISTst_ResultsID = 0 keeps only the orders that no result has claimed.
    QString filter = QStringLiteral("((LISTst_ResultsID = 0) AND LISTst_AccessionNum = ") +
                     platform::db::SqlQuote::text(accession) + QStringLiteral(")");
    // Sample type 0 means any type. For example, type 2 appends " AND (LISTst_SampleType = 2)"
    // after the closing parenthesis of the accession part.
    if (enSampleType != 0) filter += QStringLiteral(" AND (LISTst_SampleType = %1)").arg(static_cast<int32_t>(enSampleType));
    // Fetch opens the rows on a new data object. If the database refuses the filter, the previous
    // rows and bindings stay in place.
    return base().Fetch(filter);
  });
}

bool LISTestOrderedCollab::GoToRec(int32_t lPrimaryKey) {
  // The key column is fixed here, so GoToRec(42) searches from the first row for LISTst_ID=42.
  return m_trail.plain("GoToRec", [&] { return base().GoToRec(QStringLiteral("LISTst_ID"), lPrimaryKey); });
}

void LISTestOrderedCollab::SetupLISTOC() {
  m_trail.plain("SetupLISTOC", [&] {
    // Fills slots 0 to 16 in the order of kPropertiesByPosition, so slot i names the property for
    // column i. Every later slot stays empty.
    PropNameArray table = CollaboratorGlobals::emptyPropNameArray();
    int position = 0;
    for (const char* property : kPropertiesByPosition) table[position++] = QString::fromLatin1(property);
    // The base exists only from this line on. Until then, base() raises the object-not-set error.
    m_dataBoundBase = std::make_unique<DynamicBaseCollab>();
    // This first SetupDBC keeps the member, this owner and a copy of the table, and later Fetches
    // reuse them.
    m_dataBoundBase->SetupDBC(strongbox::LIS_TESTS, *this, table, QStringLiteral("(LISTst_ResultsID = -1)"));
  });
}

void LISTestOrderedCollab::PrepForDestroy() {
  m_trail.plain("PrepForDestroy", [&] {
    // The binding collection goes first so that row changes stop reaching this object, then the
    // base is released. A second call finds no base and raises.
    base().DestroyBindingCollection();
    m_dataBoundBase.reset();
  });
}

// objectSet turns a missing base into the object-not-set error rather than a null dereference.
DynamicBaseCollab& LISTestOrderedCollab::base() const { return CollaboratorGlobals::objectSet(m_dataBoundBase); }

}  // namespace collaborators
