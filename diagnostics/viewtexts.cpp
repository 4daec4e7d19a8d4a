#include "diagnostics/viewtexts.h"

#include "platform/core/textserver.h"
#include "results/controlbytedecoder.h"

#include <cmath>
#include <limits>
#include <map>

namespace rawprobe {

namespace {
QString degrees(double celsius) { return QString::number(celsius, 'f', 2); }

QString referenceText(int reading, const instrument::typeTempData& record) {
  const std::optional<double> celsius = ViewTexts::referenceCelsius(reading, record.n35Temp, record.n39Temp);
  return celsius ? degrees(*celsius) : QString::fromLatin1(ViewTexts::kNotAvailable);
}

const std::map<int, const char*>& codeTexts() {
  static const std::map<int, const char*> texts = {
      {127, "Empty Space After Dilution Cup"}, {249, "Bad Line Up"},  {246, "Mechanical Error"},
      {247, "No Reagent Found"},               {248, "No Dilution Found"}, {245, "Dilution Not Allowed"},
      {252, "No Dilution Found"},              {255, "Empty Position"},    {250, "No Sample"},
      {251, "Bad Barcode"}};
  return texts;
}

constexpr int kEndOfList = 240;
constexpr int kSampleCup = 254;
constexpr int kDilutionCup = 253;
constexpr int kFirstNonTestCode = 127;
constexpr int kLastShownControl = 16;
}  // namespace

std::optional<double> ViewTexts::referenceCelsius(int reading, int reference35, int reference39) {
  if (reference39 == reference35) return std::nullopt;
  return static_cast<double>(reading - reference35) * 4.0 / (reference39 - reference35) + 35.005;
}

double ViewTexts::fixedCelsius(int reading) { return (reading - 4315) / 1105.0 + 15.505; }

namespace {
constexpr double kNoBound = std::numeric_limits<double>::quiet_NaN();
QString boundText(double bound) { return std::isnan(bound) ? QString::fromLatin1(ViewTexts::kNotAvailable) : QString::number(bound, 'f', 1); }
}  // namespace

const TemperatureRange ViewTexts::kReagentRange{kNoBound, kNoBound};
const TemperatureRange ViewTexts::kLuminometerRange{36.8, 37.2};
const TemperatureRange ViewTexts::kMainCarouselRange{36.0, 38.0};
const TemperatureRange ViewTexts::kAmbientSystemRange{kNoBound, 34.0};
const TemperatureRange ViewTexts::kAmbientElectricalRange{kNoBound, 35.0};

QString TemperatureRange::text() const { return boundText(low) + QStringLiteral("  -  ") + boundText(high); }

bool TemperatureRange::outside(std::optional<double> celsius) const {
  if (!celsius) return false;
  return (!std::isnan(low) && *celsius < low) || (!std::isnan(high) && *celsius > high);
}

TemperatureTexts ViewTexts::temperatures(const instrument::typeTempData& record) {
  TemperatureTexts texts;
  const double reagent = fixedCelsius(record.nReagentTemp);
  const std::optional<double> luminometer = referenceCelsius(record.nLumTemp, record.n35Temp, record.n39Temp);
  const std::optional<double> mainCarousel = referenceCelsius(record.nIncTemp, record.n35Temp, record.n39Temp);
  const double ambientSystem = fixedCelsius(record.nInstrumentTemp);
  const double ambientElectrical = fixedCelsius(record.nAmbTemp);
  texts.reagent = degrees(reagent);
  texts.luminometer = referenceText(record.nLumTemp, record);
  texts.mainCarousel = referenceText(record.nIncTemp, record);
  texts.ambientSystem = degrees(ambientSystem);
  texts.ambientElectrical = degrees(ambientElectrical);
  texts.reagentOutside = kReagentRange.outside(reagent);
  texts.luminometerOutside = kLuminometerRange.outside(luminometer);
  texts.mainCarouselOutside = kMainCarouselRange.outside(mainCarousel);
  texts.ambientSystemOutside = kAmbientSystemRange.outside(ambientSystem);
  texts.ambientElectricalOutside = kAmbientElectricalRange.outside(ambientElectrical);
  return texts;
}

std::optional<QString> ViewTexts::barcodeLine(const instrument::typeLoadTube& tube, const TestNameLookup& testName) {
  const int code = tube.nTubeCode;
  const QString tab(QLatin1Char('\t'));
  if (code == kEndOfList) return std::nullopt;
  if (code == kSampleCup)
    return QStringLiteral("Sample Cup Number") + tab + QString::number((tube.nAssayNumber % 4) * 256 + tube.nAssayLot);
  if (code < kFirstNonTestCode) {
    const std::optional<QString> name = testName(tube.nAssayNumber);
    if (!name)
      return QStringLiteral("Test (Assay) Tube") + tab + tab + QStringLiteral("Test - %1 Not Found").arg(tube.nAssayNumber);
    QString line = QStringLiteral("Test (Assay) Tube") + tab + tab + *name + tab + QStringLiteral("Lot Number: ") +
                   QString::number(tube.nAssayLot);
    // The dilution as result calculation reads it from the same code, so that both tell one story.
    const reckoner::typeControlByteInfo decoded = reckoner::ControlByteDecoder::CheckControlByte(tube.nTubeCode);
    if (decoded.DiluentFactorID != reckoner::ControlByteDecoder::kNoOnLineDilution)
      line += QStringLiteral(" Dil Number: ") + QString::number(decoded.DiluentFactorID);
    return line;
  }
  if (code == kDilutionCup) return QStringLiteral("Dilution Cup ") + tab + tab + QString::number(tube.nAssayNumber);
  const auto text = codeTexts().find(code);
  return QString::fromLatin1(text == codeTexts().end() ? "Not Recognized" : text->second);
}

ReagentPositionTexts ViewTexts::reagentPosition(const instrument::typeReagentCarousel& record, int index,
                                                const TestNameLookup& testName) {
  const int control = record.nReagentControl.value(index);
  // "Empty", and "Test- %1 not found" for a reagent whose test is not known.
  const platform::TextServer server;
  if (control > kLastShownControl) return {server.GetText(2693), server.GetText(2693), server.GetText(2693)};
  ReagentPositionTexts texts;
  texts.part = QString(QChar(u'A' + (control & 3)));
  texts.lot = QString::number(record.nReagentLot.value(index));
  const int number = record.nReagentNumber.value(index);
  texts.name = testName(number).value_or(server.GetText(2746).arg(number));
  return texts;
}

}  // namespace rawprobe
