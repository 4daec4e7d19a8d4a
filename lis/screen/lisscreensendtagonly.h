#pragma once
// The row through which automatic sending sees one finished result (member 103) and sets its LIS
// send tag, the one column it writes back. It answers whether the adjustment behind the result is
// still valid and whether the result's test is repeated (then the result waits for the majority).
#include "lis/screen/lisscreenrecord.h"
#include "lis/screen/lisscreentestdata.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace hostpanel {

class LISScreenSendTagOnly : public LISScreenRecord {
 public:
  LISScreenSendTagOnly() : LISScreenRecord(QStringLiteral("KitsResultsSamplesLISTestsOJ"), QString()) {}
  ~LISScreenSendTagOnly();

  int32_t PrimaryKey() const { return m_PrimaryKey; }
  void setPrimaryKey(int32_t v) { m_PrimaryKey = v; }
  bool SendTag() const { return m_SendTag; }
  void setSendTag(bool v) { setMarked(m_SendTag, v, "SendTag"); }
  int32_t Status() const { return m_Status; }
  void setStatus(int32_t v) { m_Status = v; }
  uint8_t ResultType() const { return m_ResultType; }
  void setResultType(uint8_t v) { m_ResultType = v; }
  double TimeAnalyzed() const { return m_TimeAnalyzed; }
  void setTimeAnalyzed(double v) { m_TimeAnalyzed = v; }
  int32_t AdjHistID() const { return m_AdjHistID; }
  void setAdjHistID(int32_t v) { m_AdjHistID = v; }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t v) { m_TestID = v; }
  int32_t InControl() const { return m_InControl; }
  void setInControl(int32_t v) { m_InControl = v; }

  // Member 103 must be open on the data object; the test row follows member 83 of the same object.
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox,
            const std::shared_ptr<LISScreenTestData>& objTestData);
  // The adjustment succeeded (status 10) and the result was analysed no more calendar days after it
  // than the test's calibration frequency allows.
  bool AdjustmentValid();
  // The result's kit had expired at the result's analysis, as its report's EXP flag says (KitExpiry); a
  // result without a kit has none that expired.
  bool KitExpired();
  // The result's test is repeated (its repeat count is above 0).
  bool HoldForRepeatTests();
  // A new result is about to be examined: the checks place member 83 again (the host may have moved it).
  void NewResult() { m_testPlacedFor.reset(); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  // Member 83 stands on the first row of the result's test; false when it has none.
  bool placeTestRow();

  int32_t m_PrimaryKey = 0;
  bool m_SendTag = false;
  int32_t m_Status = 0;
  uint8_t m_ResultType = 0;
  double m_TimeAnalyzed = 0.0;
  int32_t m_AdjHistID = 0;
  int32_t m_TestID = 0;
  int32_t m_InControl = 0;
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
  std::shared_ptr<LISScreenTestData> m_objTestData;
  // The test whose row member 83 was placed on for the result under examination, and whether it had one:
  // the two checks of one result place it once.
  std::optional<std::pair<int32_t, bool>> m_testPlacedFor;
};

}  // namespace hostpanel
