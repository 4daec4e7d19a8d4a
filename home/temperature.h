#pragma once
// The instrument's raw temperature readings in degrees, with a window of the 19 latest values of each
// for its mean. Luminometer and incubator readings lie on the line through the 35 and 39 degree
// reference readings of the same record; the others on a fixed scale of 1105 counts per degree.
#include <QList>
#include <cstdint>

namespace frontdesk {

class Temperature {
 public:
  static constexpr int kWindow = 19;

  // The two reference readings; equal readings raise 0x80047C1C (no line through them).
  void Delta(int16_t n35Temp, int16_t n39Temp);

  double MeanReagentTemp() const;
  double MeanIncubatorTemp() const;
  double MeanLumTemp() const;
  double MeanSystemTemp() const;
  double MeanElectricTemp() const;

  void LumTempInfo(int32_t reading);
  double LumTemp() const { return m_LumTemp; }
  void IncTempInfo(int32_t reading);
  double IncTemp() const { return m_IncTemp; }
  double ReagentTemp() const { return m_ReagentTemp; }
  void ReagentInfo(int32_t reading);
  double InstrumentTemp() const { return m_InstrumentTemp; }
  void InstrumentInfo(int32_t reading);
  double ElectTemp() const { return m_ElectTemp; }
  void ElectInfo(int32_t reading);

  // The fixed scale, shared with the raw data view of the ambient reading.
  static double fixedScaleDegrees(int32_t reading);

 private:
  double referenceLineDegrees(int32_t reading) const;
  static void AddTempReading(QList<double>& window, double value);
  static double mean(const QList<double>& window);

  int16_t m_n35Temp = 0;
  int16_t m_n39Temp = 0;
  int32_t m_span = 0;
  double m_LumTemp = 0;
  double m_IncTemp = 0;
  double m_ReagentTemp = 0;
  double m_InstrumentTemp = 0;
  double m_ElectTemp = 0;
  QList<double> m_reagentWindow, m_incubatorWindow, m_lumWindow, m_systemWindow, m_electricWindow;
};

}  // namespace frontdesk
