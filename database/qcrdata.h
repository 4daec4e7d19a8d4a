#pragma once
// One control result as the QC support archive loaded it: its value, creation time, level, run and
// used-for-QC flag, and its test's id, name, acceptance criteria and number of controls.
#include <QString>
#include <cstdint>

#include "globals/varenluxglobals.h"

namespace platform::db {
class Recordset;
}

namespace strongbox {

class QCRData {
 public:
  // Reads the first row of the control result query; no row raises 0x80047E38, a Null where a
  // number is read raises 94 (a Null level reads as 0).
  void Init(platform::db::Recordset& recordset);

  int32_t LevelID() const { return m_levelID; }
  double RecordCreateTime() const { return m_recordCreateTime; }
  // The run definition puts the result into a new run.
  void setRunID(int32_t runID) { m_runID = runID; }
  int32_t RunID() const { return m_runID; }
  double ResultValue() const { return m_resultValue; }
  bool UsedForQC() const { return m_usedForQC; }
  int32_t TestID() const { return m_testID; }
  const QString& TestName() const { return m_testName; }
  globals::enumRuleCriteria AcceptCriteria() const { return m_acceptCriteria; }
  globals::enumNumberOfControls NumberOfControls() const { return m_numberOfControls; }

 private:
  int32_t m_levelID = 0;
  double m_recordCreateTime = 0.0;
  double m_resultValue = 0.0;
  int32_t m_runID = 0;
  bool m_usedForQC = false;
  int32_t m_testID = 0;
  QString m_testName;
  globals::enumRuleCriteria m_acceptCriteria = globals::RULE_CRITERIA_NO_ONLINE_QC;
  globals::enumNumberOfControls m_numberOfControls = static_cast<globals::enumNumberOfControls>(0);
};

}  // namespace strongbox
