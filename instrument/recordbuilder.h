#pragma once
// Builds the public records from message bodies. Positions are 1-based body positions; the status
// body begins with "CD" (position 1 is its "C").
#include "instrument/datatype.h"

#include <QString>

namespace instrument {

class RecordBuilder {
 public:
  // Status body layout.
  static constexpr int kSequencePosition = 3;
  static constexpr int kTemperatureBlockPosition = 123;
  static constexpr int kTemperatureBlockLength = 32;
  static constexpr int kStatusBytePosition = 155;
  static constexpr int kStatusCodePosition = 211;
  // Reagent carousel body: exactly this many digits.
  static constexpr int kCarouselBodyLength = 72;

  static int byteAt(const QString& body, int position);
  static int wordAt(const QString& body, int position);
  static int countAt(const QString& body, int position);
  // Status byte 0 to 5.
  static int statusByte(const QString& body, int index);

  static typeReagentVolume reagentVolume(const QString& statusBody);
  static typeScreenData screenData(const QString& statusBody);
  static typeTempData tempData(const QString& statusBody);
  static typeTestResults testResults(const QString& statusBody);
  static typeReagentCarousel reagentCarousel(const QString& carouselBody);
  static typeConfigData configData(const QString& configBody);
};

}  // namespace instrument
