/*
 * Implements the checks that automatic sending makes on one result. Init keeps the data object and
 * a shared test record that follows TESTS_AND_TESTRANGES. placeTestRow moves that member to the
 * result's test once per TestID until NewResult clears the cache, so AdjustmentValid and
 * HoldForRepeatTests share one placement. AdjustmentValid and KitExpired read their dates through
 * the database connection rather than the bound row, and judge the stored status with
 * AdjustmentValidity and KitExpiry. Each public check throws when Init has not set the data
 * object.
 */
#include "lis/screen/lisscreensendtagonly.h"

#include "database/adjustmentvalidity.h"
#include "database/istrongbox.h"
#include "database/kitexpiry.h"
#include "lis/manager/spacedtrail.h"
#include "lis/screen/lisscreenenums.h"
#include "platform/db/bindingcollection.h"
#include "platform/db/connection.h"

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("LISScreenSendTagOnly");
}  // namespace

using hostlink::withSpacedTrail;

LISScreenSendTagOnly::~LISScreenSendTagOnly() = default;

void LISScreenSendTagOnly::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox,
                                const std::shared_ptr<LISScreenTestData>& objTestData) {
  withSpacedTrail(kClass, "Init", [&] {
    // Both objects are required, and nothing is stored if either is missing.
    if (!objStrongbox || !objTestData) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    m_objTestData = objTestData;
    m_objStrongbox = objStrongbox;
    LISScreenRecord::Init(objStrongbox);
  });
}

// For example, the first call for TestID 7 searches and caches {7, true}. A repeat call for 7
// returns the cached answer without moving the member. A call for TestID 9 searches again.
bool LISScreenSendTagOnly::placeTestRow() {
  if (m_testPlacedFor && m_testPlacedFor->first == m_TestID) return m_testPlacedFor->second;
  m_objStrongbox->MoveFirst(strongbox::TESTS_AND_TESTRANGES);
  const bool found =
      m_objStrongbox->Find(QStringLiteral("Tests_ID = %1").arg(m_TestID), strongbox::TESTS_AND_TESTRANGES);
  // A miss is cached too, so a test without a row is not searched twice for the same TestID.
  m_testPlacedFor = std::pair{m_TestID, found};
  return found;
}

bool LISScreenSendTagOnly::AdjustmentValid() {
  return withSpacedTrail(kClass, "AdjustmentValid", [&] {
    using strongbox::AdjustmentValidity;
    if (!m_objStrongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    platform::db::Connection& connection = *m_objStrongbox->GetDBConnection();
    const auto adjustment = AdjustmentValidity::read(connection, m_AdjHistID);
    // The adjustment is read first, so a missing adjustment returns false without moving member
    // 83.
    if (!adjustment || !placeTestRow()) return false;
    // The answer the result's calculation gave and the report shows: a result stored as adjustment
    // overdue is not sent as valid, whatever its dates look like now; the days counted in one zone.
    const AdjustmentValidity::Stamp analysedAt{m_TimeAnalyzed,
                                               m_TimeAnalyzed > 0.0
                                                   ? AdjustmentValidity::analysisMomentOf(connection, m_PrimaryKey)
                                                   : std::nullopt};
    // CalibFreq is read after placeTestRow, so it belongs to the result's own test. Only
    // Verdict::Valid counts as true.
    return AdjustmentValidity::judgeStoredResult(m_Status, adjustment, m_objTestData->CalibFreq(), analysedAt) ==
           AdjustmentValidity::Verdict::Valid;
  });
}

bool LISScreenSendTagOnly::KitExpired() {
  return withSpacedTrail(kClass, "KitExpired", [&] {
    if (!m_objStrongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    // The cached prepared statement is reused on every call, with ?1 bound to the result id. The
    // inner join yields no row when Res_KitsID matches no kit, so step fails and the answer is
    // false.
    auto row = m_objStrongbox->GetDBConnection()->prepareCached(
        QStringLiteral("SELECT k.Kits_ExpDate, r.Res_TimeAnalyzed, r.Res_TimeCreated FROM Results AS r JOIN Kits AS k "
                       "ON k.Kits_ID = r.Res_KitsID WHERE r.Res_ID = ?1"));
    row->bindAll({m_PrimaryKey});
    if (!row->step()) return false;
    // At the moment the report judges it by, from the same owner as the status, the flag and the warning.
    const std::optional<double> analysed = strongbox::AdjustmentValidity::momentOf(row->value(1), row->value(2));
    return analysed && strongbox::KitExpiry::storedResultExpired(m_Status, row->value(0), *analysed);
  });
}

bool LISScreenSendTagOnly::HoldForRepeatTests() {
  return withSpacedTrail(kClass, "HoldForRepeatTests", [&] {
    if (!m_objStrongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    // A result whose test has no row is not held.
    if (!placeTestRow()) return false;
    return m_objTestData->NumberOfRepeatTests() > 0;
  });
}

void LISScreenSendTagOnly::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_PrimaryKey, QStringLiteral("PrimaryKey"), QStringLiteral("Res_ID"));
  b.Add(&m_SendTag, QStringLiteral("SendTag"), QStringLiteral("Res_LISSendTag"));
  b.Add(&m_Status, QStringLiteral("Status"), QStringLiteral("Res_Status"));
  b.Add(&m_ResultType, QStringLiteral("ResultType"), QStringLiteral("Res_Type"));
  b.Add(&m_AdjHistID, QStringLiteral("AdjHistID"), QStringLiteral("Res_AdjustmentHistoriesID"));
  b.Add(&m_TimeAnalyzed, QStringLiteral("TimeAnalyzed"), QStringLiteral("Res_TimeAnalyzed"));
  b.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Kits_TestsID"));
  b.Add(&m_InControl, QStringLiteral("InControl"), QStringLiteral("Res_InControl"));
}

}  // namespace hostpanel
