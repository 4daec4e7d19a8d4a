// Temperatures: the raw readings of each cycle in degrees, their limits, and the temperature marks of
// the tubes exposed to a luminometer or incubator out of its band.
#include "home/homemain.h"

#include "home/frontdeskerror.h"

#include "platform/core/valueformatter.h"

namespace frontdesk {

namespace {
// A reading exactly at a limit counts as in band, because the checks below use strict > and <: the
// luminometer band is 36.8 to 37.2 and the incubator band 36 to 38. Reagent and electronics have
// only an upper limit, and the system limit is taken from m_dAmbientSystemHigh instead.
constexpr double kLumHigh = 37.2;
constexpr double kLumLow = 36.8;
constexpr double kIncHigh = 38;
constexpr double kIncLow = 36;
constexpr double kReagentHigh = 24;
constexpr double kElectronicsHigh = 40;
}  // namespace

// vData must hold an instrument::typeTempData record; anything else raises TypeMismatch inside
// guard before any reading reaches m_temperature.
void HomeMain::InstrumentTempRetrieval(QVariant& vData) {
  guard("InstrumentTempRetrieval", [&] {
    const instrument::typeTempData* data = globals::recordIn<instrument::typeTempData>(vData);
    if (!data) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch, QStringLiteral("InstrumentTempRetrieval"));
    const instrument::typeTempData readings = *data;
    // Taken before CheckTemperatures, which may raise tubes' TempStatus through
    // LumTemperatureFailure and IncTemperatureFailure, so the comparison below tells whether this
    // cycle changed any mark.
    const std::vector<int32_t> marksBefore = temperatureMarks();
    m_temperature->Delta(readings.n35Temp, readings.n39Temp);
    m_temperature->ReagentInfo(readings.nReagentTemp);
    m_temperature->InstrumentInfo(readings.nInstrumentTemp);
    m_temperature->ElectInfo(readings.nElectTemp);
    m_temperature->IncTempInfo(readings.nIncTemp);
    m_temperature->LumTempInfo(readings.nLumTemp);
    // The screen is told before the check, so it shows the new readings even when one of them
    // breaks a limit.
    UpdateHomeScreen(TemperaturesUpdated, QVariant::fromValue<int16_t>(0));
    CheckTemperatures();
    // The marks are the tubes' temperature histories: stored with the positions, so that a host started
    // anew judges these tubes' results as this one would.
    if (m_stoppedRun.positionsToWrite(temperatureMarks() != marksBefore)) {
      // Whether the store worked is judged by the handlingFailures count: positionsWritten gets
      // true only when the count did not grow across storeTubeModel.
      const uint64_t failuresBefore = handlingFailures();
      storeTubeModel(m_stoppedRun.positionsMessage());
      m_stoppedRun.positionsWritten(handlingFailures() == failuresBefore);
    }
  });
}

// The reading is first written with up to 15 significant digits in US form, then converted to the
// configured decimal format before it goes into the error text.
void HomeMain::reportTemperature(int32_t number, double degrees) {
  const QString text = platform::ValueFormatter::ConvertNumberText(QString::number(degrees, 'g', 15),
                                                                   m_config->DecimalFormat(), globals::US_DECIMAL, 1, 0);
  ErrorChannel(number, QStringLiteral("CheckTemperatures|"), text);
}

// Luminometer and incubator use else-if, so each reports at most one of too warm or too cold per
// call, and only these two zones mark tubes. Example: LumTemp 37.3 is above 37.2, so the
// luminometer's tubes get TEMP_LUMINOMETER_TOO_WARM added and LuminometerTooWarm is reported with
// 37.3.
void HomeMain::CheckTemperatures() {
  guard("CheckTemperatures", [&] {
    const Temperature& t = *m_temperature;
    // The tubes are marked before the error goes out.
    if (t.LumTemp() > kLumHigh) {
      LumTemperatureFailure(globals::TEMP_LUMINOMETER_TOO_WARM);
      reportTemperature(FrontdeskError::LuminometerTooWarm, t.LumTemp());
    } else if (t.LumTemp() < kLumLow) {
      LumTemperatureFailure(globals::TEMP_LUMINOMETER_TOO_COLD);
      reportTemperature(FrontdeskError::LuminometerTooCold, t.LumTemp());
    }
    if (t.IncTemp() > kIncHigh) {
      IncTemperatureFailure(globals::TEMP_INCUBATOR_TOO_WARM);
      reportTemperature(FrontdeskError::IncubatorTooWarm, t.IncTemp());
    } else if (t.IncTemp() < kIncLow) {
      IncTemperatureFailure(globals::TEMP_INCUBATOR_TOO_COLD);
      reportTemperature(FrontdeskError::IncubatorTooCold, t.IncTemp());
    }
    if (t.ReagentTemp() > kReagentHigh) reportTemperature(FrontdeskError::ReagentTooWarm, t.ReagentTemp());
    if (t.InstrumentTemp() > m_dAmbientSystemHigh) reportTemperature(FrontdeskError::SystemTooWarm, t.InstrumentTemp());
    if (t.ElectTemp() > kElectronicsHigh) reportTemperature(FrontdeskError::ElectronicsTooWarm, t.ElectTemp());
  });
}

// value starts at 0 and is set only when the getter's assignment completes inside guard, so a
// caller sees 0 whenever the getter throws and guard returns.
template <typename Getter>
double HomeMain::temperatureGetter(const char* name, Getter&& getter) {
  double value = 0;
  guard(name, [&] { value = getter(*m_temperature); });
  return value;
}

double HomeMain::CurrentTempReagent() {
  return temperatureGetter("CurrentTempReagent", [](const Temperature& t) { return t.ReagentTemp(); });
}
double HomeMain::CurrentTempIncubator() {
  return temperatureGetter("CurrentTempIncubator", [](const Temperature& t) { return t.IncTemp(); });
}
double HomeMain::CurrentTempLum() {
  return temperatureGetter("CurrentTempLum", [](const Temperature& t) { return t.LumTemp(); });
}
double HomeMain::CurrentTempSystem() {
  return temperatureGetter("CurrentTempSystem", [](const Temperature& t) { return t.InstrumentTemp(); });
}
double HomeMain::CurrentTempElectrical() {
  return temperatureGetter("CurrentTempElectrical", [](const Temperature& t) { return t.ElectTemp(); });
}
double HomeMain::MeanTempReagent() {
  return temperatureGetter("MeanTempReagent", [](const Temperature& t) { return t.MeanReagentTemp(); });
}
double HomeMain::MeanTempIncubator() {
  return temperatureGetter("MeanTempIncubator", [](const Temperature& t) { return t.MeanIncubatorTemp(); });
}
double HomeMain::MeanTempLum() {
  return temperatureGetter("MeanTempLum", [](const Temperature& t) { return t.MeanLumTemp(); });
}
double HomeMain::MeanTempSystem() {
  return temperatureGetter("MeanTempSystem", [](const Temperature& t) { return t.MeanSystemTemp(); });
}
double HomeMain::MeanTempElectrical() {
  return temperatureGetter("MeanTempElectrical", [](const Temperature& t) { return t.MeanElectricTemp(); });
}

}  // namespace frontdesk
