#pragma once
// Whether a kit had expired at a moment: the one answer that the result's status, the kit warning, the
// report's EXP flag (and so the LIS, which sends a result as it is formatted) and the kit window take.
//
// A kit may be used through the whole of the day printed on its label (stored as that date at
// midnight) and has expired from the first moment of the next day. A result is judged at its analysis
// (its creation when it was never analysed), whenever it is calculated or formatted; a warning or the
// kit window, now.
#include <QVariant>

#include <cstdint>

namespace strongbox {

class KitExpiry {
 public:
  // From the stored column, as every door asks: a kit without an expiry date (Null) has not expired; one
  // with a date has expired at `moment` when the moment lies on a later calendar day than that date
  // (moments are taken to the second, as every stored time is).
  static bool expiredAt(const QVariant& expiryDate, double moment);
  // For a stored result, at its analysis: what its calculation decided stands (a result stored as kit
  // expired carries EXP whatever the kit's date says now), else the dates.
  static bool storedResultExpired(int32_t resultStatus, const QVariant& expiryDate, double analysedAt);

 private:
  static bool expiredAt(double expiryDate, double moment);
};

}  // namespace strongbox
