/*
 * Converts the instrument's raw temperature counts to degrees and keeps a rolling window of recent
 * values per channel for its mean. Luminometer and incubator readings need Delta to have set a
 * nonzero span first; until then they raise a temperature failure under their own member name.
 * Reagent, instrument and electronics readings use the fixed scale and need nothing beforehand.
 */
#include "home/temperature.h"

#include "home/frontdeskerror.h"

#include <limits>

namespace frontdesk {

void Temperature::Delta(int16_t n35Temp, int16_t n39Temp) {
  m_n35Temp = n35Temp;
  m_n39Temp = n39Temp;
  // Widened to 32 bits so the difference cannot wrap before it is checked: references of -10000
  // and 30000 give 40000, past the 16-bit limit, and raise an overflow.
  const int32_t span = static_cast<int32_t>(n39Temp) - n35Temp;
  // Formed in 16-bit arithmetic by the analyser's definition: a wider span is an overflow.
  if (span < std::numeric_limits<int16_t>::min() || span > std::numeric_limits<int16_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow, QStringLiteral("Delta"));
  m_span = span;
  if (m_span == 0)
    throw platform::Error(FrontdeskError::EqualTemperatureReferences, QStringLiteral("Delta"),
                          QStringLiteral("The two temperature reference readings are equal"));
}

double Temperature::referenceLineDegrees(int32_t reading) const {
  if (m_span == 0)
    throw platform::Error(FrontdeskError::TemperatureFailure, QString(), QStringLiteral("No reference span"));
  // Four degrees spread over the span, anchored at 35.005: with references 1000 and 1400, a
  // reading of 1200 gives 200*4/400 = 2, so 37.005.
  return static_cast<double>((reading - m_n35Temp) * 4) / m_span + 35.005;
}

// A reading of 4315 gives 15.505 degrees, and 5420 gives 16.505.
double Temperature::fixedScaleDegrees(int32_t reading) { return (reading - 4315) / 1105.0 + 15.505; }

void Temperature::AddTempReading(QList<double>& window, double value) {
  window.append(value);
  // Keeps at most kWindow values, dropping the oldest.
  if (window.size() > kWindow) window.removeFirst();
}

double Temperature::mean(const QList<double>& window) {
  // An empty window answers 0, the same as a channel never read.
  if (window.isEmpty()) return 0;
  double sum = 0;
  for (double value : window) sum += value;
  return sum / window.size();
}

namespace {
// The members raise 0x80047C1D with their own name as source for any failure inside them.
template <typename Body>
auto asTemperatureFailure(const char* member, Body&& body) {
  try {
    return body();
  } catch (const platform::Error& e) {
    // Only platform::Error is rewrapped, keeping its description; other exceptions pass through
    // unchanged.
    throw platform::Error(FrontdeskError::TemperatureFailure, QString::fromLatin1(member), e.description());
  }
}
}  // namespace

void Temperature::LumTempInfo(int32_t reading) {
  asTemperatureFailure("LumTempInfo", [&] {
    // A failed conversion throws before the assignment, so the last value and window stay as they
    // were.
    m_LumTemp = referenceLineDegrees(reading);
    AddTempReading(m_lumWindow, m_LumTemp);
  });
}

void Temperature::IncTempInfo(int32_t reading) {
  asTemperatureFailure("IncTempInfo", [&] {
    m_IncTemp = referenceLineDegrees(reading);
    AddTempReading(m_incubatorWindow, m_IncTemp);
  });
}

void Temperature::ReagentInfo(int32_t reading) {
  m_ReagentTemp = fixedScaleDegrees(reading);
  AddTempReading(m_reagentWindow, m_ReagentTemp);
}

void Temperature::InstrumentInfo(int32_t reading) {
  m_InstrumentTemp = fixedScaleDegrees(reading);
  AddTempReading(m_systemWindow, m_InstrumentTemp);
}

void Temperature::ElectInfo(int32_t reading) {
  m_ElectTemp = fixedScaleDegrees(reading);
  AddTempReading(m_electricWindow, m_ElectTemp);
}

double Temperature::MeanReagentTemp() const { return mean(m_reagentWindow); }
double Temperature::MeanIncubatorTemp() const { return mean(m_incubatorWindow); }
double Temperature::MeanLumTemp() const { return mean(m_lumWindow); }
double Temperature::MeanSystemTemp() const { return mean(m_systemWindow); }
double Temperature::MeanElectricTemp() const { return mean(m_electricWindow); }

}  // namespace frontdesk
