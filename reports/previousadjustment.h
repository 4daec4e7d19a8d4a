#pragma once
// The text of a kit's previous adjustment for report layouts: the slope of the accepted adjustment of
// the same test and kit lot before the given one, as one number with four decimals for a kit adjusted
// with one calibrator level, as the range of minus and plus ten percent with two decimals for two.
#include <QString>
#include <cstdint>
#include <memory>

namespace platform {
class TextServer;
}
namespace platform::db {
class Connection;
}

namespace docuforge {

class PreviousAdjustment {
 public:
  // Text 1245 when there is no previous adjustment or anything fails; the empty text for another
  // number of calibrators. Never raises.
  static QString text(const std::shared_ptr<platform::db::Connection>& connection, const platform::TextServer& texts,
                      int32_t decimalFormat, const QString& sTestName, int16_t nKitLot, int16_t nCalibrators, int32_t lAdjId);
};

}  // namespace docuforge
