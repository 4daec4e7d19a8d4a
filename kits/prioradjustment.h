#pragma once
// The kit and slope of an earlier adjustment (adjustment log).
// A read-only view bound by column name to the data member "Prior_Adjustment".
#include "kits/logrecord.h"

#include <QString>
#include <cstdint>

namespace calibledger {

class PriorAdjustment : public LogRecord {
 public:
  PriorAdjustment() : LogRecord(QStringLiteral("Prior_Adjustment"), QStringLiteral("PriorAdjustment")) {}

  int32_t KitsID() const { return m_KitsID; }
  void setKitsID(int32_t value) { m_KitsID = value; }
  double PriorAdjSlope() const { return m_PriorAdjSlope; }
  void setPriorAdjSlope(double value) { m_PriorAdjSlope = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_KitsID = 0;
  double m_PriorAdjSlope = 0.0;
};

}  // namespace calibledger
