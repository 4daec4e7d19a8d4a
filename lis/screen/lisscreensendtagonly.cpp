#include "lis/screen/lisscreensendtagonly.h"

#include "database/istrongbox.h"
#include "lis/manager/spacedtrail.h"
#include "lis/screen/lisscreenenums.h"
#include "platform/db/bindingcollection.h"

#include <cmath>

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("LISScreenSendTagOnly");
constexpr int32_t kAdjustmentSucceeded = 10;
}  // namespace

using hostlink::withSpacedTrail;

LISScreenSendTagOnly::~LISScreenSendTagOnly() {
  if (m_objAdjData) m_objAdjData->DestroyBindingCollection();
}

void LISScreenSendTagOnly::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox,
                                const std::shared_ptr<LISScreenTestData>& objTestData) {
  withSpacedTrail(kClass, "Init", [&] {
    if (!objStrongbox || !objTestData) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    m_objTestData = objTestData;
    m_objStrongbox = objStrongbox;
    // Opened on no row: each result fetches its own adjustment.
    objStrongbox->CreateDataMember(strongbox::ADJUSTMENT_HISTORIES, QStringLiteral("AdjHist_ID = 0"));
    m_objAdjData = std::make_unique<LISScreenAdjData>();
    m_objAdjData->Init(objStrongbox);
    LISScreenRecord::Init(objStrongbox);
  });
}

bool LISScreenSendTagOnly::placeTestRow() {
  if (m_testPlacedFor && m_testPlacedFor->first == m_TestID) return m_testPlacedFor->second;
  m_objStrongbox->MoveFirst(strongbox::TESTS_AND_TESTRANGES);
  const bool found =
      m_objStrongbox->Find(QStringLiteral("Tests_ID = %1").arg(m_TestID), strongbox::TESTS_AND_TESTRANGES);
  m_testPlacedFor = std::pair{m_TestID, found};
  return found;
}

bool LISScreenSendTagOnly::AdjustmentValid() {
  return withSpacedTrail(kClass, "AdjustmentValid", [&] {
    if (!m_objStrongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    if (!m_objStrongbox->Fetch(QStringLiteral("AdjHist_ID = ?"), {m_AdjHistID}, strongbox::ADJUSTMENT_HISTORIES))
      return false;
    if (m_objAdjData->CalibStatus() != kAdjustmentSucceeded) return false;
    // Calendar days: 23:59 on one day and 00:01 on the next are one day apart. An adjustment dated on a
    // later day than the result was analysed was stamped by a clock that was ahead: its age is unknown.
    const double days = std::floor(m_TimeAnalyzed) - std::floor(m_objAdjData->CalibDate());
    if (days < 0) return false;
    if (!placeTestRow()) return false;
    return static_cast<double>(m_objTestData->CalibFreq()) >= days;
  });
}

bool LISScreenSendTagOnly::HoldForRepeatTests() {
  return withSpacedTrail(kClass, "HoldForRepeatTests", [&] {
    if (!m_objStrongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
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
