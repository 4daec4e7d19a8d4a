#pragma once
// A result alone (member 55), through which acknowledgements are booked: its send tag and send count
// are written back when the member's cursor leaves the row.
#include "lis/screen/lisscreenrecord.h"

#include <cstdint>

namespace hostpanel {

class LISScreenResultsOnlyData : public LISScreenRecord {
 public:
  LISScreenResultsOnlyData() : LISScreenRecord(QStringLiteral("Results"), QStringLiteral("LISScreenResultsOnlyData")) {}

  int32_t PrimaryKey() const { return m_PrimaryKey; }
  void setPrimaryKey(int32_t v) { m_PrimaryKey = v; }
  bool SendTag() const { return m_SendTag; }
  void setSendTag(bool v) { setMarked(m_SendTag, v, "SendTag"); }
  int16_t SendCount() const { return m_SendCount; }
  void setSendCount(int16_t v) { setMarked(m_SendCount, v, "SendCount"); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  int32_t m_PrimaryKey = 0;
  bool m_SendTag = false;
  int16_t m_SendCount = 0;
};

}  // namespace hostpanel
