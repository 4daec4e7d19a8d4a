#pragma once
// The QC row of a control result: red line, z-score, level and QC use written back.
// Bound by column name to the data member under the key "ControlLevelResults".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class ControlResult : public BoundRecord {
 public:
  ControlResult() : BoundRecord(QStringLiteral("ControlLevelResults")) {}

  int32_t QCRedLine() const { return m_QCRedLine; }
  void setQCRedLine(int32_t value) {
    m_QCRedLine = value;
    markChanged(QStringLiteral("QCRedLine"));
  }
  int32_t ResultID() const { return m_ResultID; }
  void setResultID(int32_t value) {
    m_ResultID = value;
    markChanged(QStringLiteral("ResultID"));
  }
  int32_t LevelsID() const { return m_LevelsID; }
  void setLevelsID(int32_t value) {
    m_LevelsID = value;
    markChanged(QStringLiteral("LevelsID"));
  }
  double ZScore() const { return m_ZScore; }
  void setZScore(double value) {
    m_ZScore = value;
    markChanged(QStringLiteral("ZScore"));
  }
  bool UsedForQC() const { return m_UsedForQC; }
  void setUsedForQC(bool value) {
    m_UsedForQC = value;
    markChanged(QStringLiteral("UsedForQC"));
  }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_QCRedLine = 0;
  int32_t m_ResultID = 0;
  int32_t m_LevelsID = 0;
  double m_ZScore = 0.0;
  bool m_UsedForQC = false;
};

}  // namespace reckoner
