#include "database/qcrleveldata.h"

#include "database/qcsupporterror.h"
#include "platform/core/errortrail.h"
#include "platform/core/variantconvert.h"
#include "platform/db/recordset.h"

namespace strongbox {

using platform::VariantConvert;

void QCRLevelData::Init(platform::db::Recordset& recordset) {
  static const platform::ErrorTrail trail(QStringLiteral("QCRLevelData"));
  trail.plain("Init", [&] {
    if (recordset.IsBOF() && recordset.IsEOF()) raiseQCSupportError();
    recordset.MoveFirst();
    m_highLimit = VariantConvert::toDouble(recordset.value(QStringLiteral("Lev_HighLimit")));
    m_lowLimit = VariantConvert::toDouble(recordset.value(QStringLiteral("Lev_LowLimit")));
  });
}

}  // namespace strongbox
