/*
 * Looks up the previous slope through qryTestPrevSlope and formats it by the number of calibrator
 * levels. Text 1245 takes its place when there is no row, when the slope is Null, or when a
 * platform error occurs.
 */
#include "reports/previousadjustment.h"

#include "platform/core/error.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/reporting/datatable.h"
#include "reports/reportquery.h"

namespace docuforge {

using platform::ValueFormatter;
using platform::VariantConvert;

QString PreviousAdjustment::text(const std::shared_ptr<platform::db::Connection>& connection, const platform::TextServer& texts,
                                 int32_t decimalFormat, const QString& sTestName, int16_t nKitLot, int16_t nCalibrators,
                                 int32_t lAdjId) {
  try {
    const auto rows = ReportQuery::run(connection, QStringLiteral("qryTestPrevSlope"),
                                       {{QStringLiteral("sTestName"), sTestName},
                                        {QStringLiteral("nKitLot"), static_cast<int32_t>(nKitLot)},
                                        {QStringLiteral("nAdjID"), lAdjId}});
    if (!rows->hasCurrentRow()) return texts.GetText(1245);
    const QVariant slope = rows->value(QStringLiteral("PreviousAdjustment"));
    if (VariantConvert::isNull(slope)) return texts.GetText(1245);
    const double value = VariantConvert::toDouble(slope);
    auto number = [&](double v, int decimals) {
      return ValueFormatter::ConvertNumberText(VariantConvert::numberToText(v), decimalFormat, 1, decimals, 0);
    };
    switch (nCalibrators) {
      case 1: return number(value, 4);
      // Two levels give 90 to 110 percent of the slope with two decimals each; a slope of 2 gives
      // 1.8 and 2.2, shown in the configured decimal format.
      case 2: return number(0.9 * value, 2) + QStringLiteral(" - ") + number(1.1 * value, 2);
      default: return QString();
    }
  } catch (const platform::Error&) {
    // A platform error from the query or a conversion ends in the same text as a missing
    // adjustment.
    return texts.GetText(1245);
  }
}

}  // namespace docuforge
