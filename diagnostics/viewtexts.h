#pragma once
// The texts of the temperature, barcode and reagent carousel views, from the analyser's records.
#include "instrument/datatype.h"

#include <QString>
#include <functional>
#include <optional>

namespace rawprobe {

// The test name of a test id, or nothing when there is no such test.
using TestNameLookup = std::function<std::optional<QString>(int32_t)>;

// The normal range of a temperature the view shows; a bound that is not there is NaN.
struct TemperatureRange {
  double low, high;
  // "36.8  -  37.2", "N/A  -  34.0".
  QString text() const;
  // Whether a reading lies outside the range (never for a reading that could not be converted).
  bool outside(std::optional<double> celsius) const;
};

struct TemperatureTexts {
  QString reagent, luminometer, mainCarousel, ambientSystem, ambientElectrical;
  // Each reading outside its normal range, for the view to mark.
  bool reagentOutside = false, luminometerOutside = false, mainCarouselOutside = false, ambientSystemOutside = false,
       ambientElectricalOutside = false;
};

struct ReagentPositionTexts {
  QString name, lot, part;
};

class ViewTexts {
 public:
  // Shown where a reading cannot be converted.
  static constexpr const char* kNotAvailable = "N/A";

  // Degrees Celsius of a reading through the record's two reference readings (luminometer and main
  // carousel); nothing when the two are equal, as no scale can be drawn through them.
  static std::optional<double> referenceCelsius(int reading, int reference35, int reference39);
  // Degrees Celsius of the other readings, through the analyser's fixed offset and scale.
  static double fixedCelsius(int reading);
  static TemperatureTexts temperatures(const instrument::typeTempData& record);
  // The normal ranges the temperature view shows beside the readings.
  static const TemperatureRange kReagentRange, kLuminometerRange, kMainCarouselRange, kAmbientSystemRange,
      kAmbientElectricalRange;

  // The line of one load-chain position; nothing for the end of the list (code 240).
  static std::optional<QString> barcodeLine(const instrument::typeLoadTube& tube, const TestNameLookup& testName);

  static ReagentPositionTexts reagentPosition(const instrument::typeReagentCarousel& record, int index,
                                              const TestNameLookup& testName);
};

}  // namespace rawprobe
