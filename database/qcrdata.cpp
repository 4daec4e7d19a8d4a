#include "database/qcrdata.h"

#include "database/qcsupporterror.h"
#include "platform/core/errortrail.h"
#include "platform/core/variantconvert.h"
#include "platform/db/recordset.h"

namespace strongbox {

using platform::VariantConvert;

void QCRData::Init(platform::db::Recordset& recordset) {
  static const platform::ErrorTrail trail(QStringLiteral("QCRData"));
  trail.plain("Init", [&] {
    if (recordset.IsBOF() && recordset.IsEOF()) raiseQCSupportError();
    recordset.MoveFirst();
    m_recordCreateTime = VariantConvert::toDouble(recordset.value(QStringLiteral("Res_TimeCreated")));
    m_resultValue = VariantConvert::toDouble(recordset.value(QStringLiteral("Res_CalcAnswer")));
    const QVariant levelID = recordset.value(QStringLiteral("CLR_LevelsID"));
    if (!VariantConvert::isNull(levelID)) m_levelID = VariantConvert::toLong(levelID);
    m_runID = VariantConvert::toLong(recordset.value(QStringLiteral("CLR_RunID")));
    m_usedForQC = VariantConvert::toBoolean(recordset.value(QStringLiteral("CLR_UsedForQC")));
    m_testID = VariantConvert::toLong(recordset.value(QStringLiteral("Tests_ID")));
    m_testName = VariantConvert::toText(recordset.value(QStringLiteral("Tests_Name")));
    m_acceptCriteria =
        static_cast<globals::enumRuleCriteria>(VariantConvert::toLong(recordset.value(QStringLiteral("Tests_AcceptCriteria"))));
    m_numberOfControls = static_cast<globals::enumNumberOfControls>(
        VariantConvert::toLong(recordset.value(QStringLiteral("Tests_NumControls"))));
  });
}

}  // namespace strongbox
