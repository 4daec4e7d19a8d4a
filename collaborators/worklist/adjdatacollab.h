#pragma once
// An adjustor's test name, kit lot, adjustor lot and level, looked up by adjustor id in data member 12.
// Created directly by the host; the creation opens the member and fails when the database cannot be read.
#include "collaborators/worklist/lookupcollab.h"

namespace collaborators {

class AdjDataCollab : public LookUpCollab {
 public:
  AdjDataCollab();

  const QString& TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }
  int32_t KitLot() const { return m_KitLot; }
  void setKitLot(int32_t value) { m_KitLot = value; }
  int16_t AdjLot() const { return m_AdjLot; }
  void setAdjLot(int16_t value) { m_AdjLot = value; }
  int32_t AdjLevel() const { return m_AdjLevel; }
  void setAdjLevel(int32_t value) { m_AdjLevel = value; }

 private:
  QString m_TestName;
  int32_t m_KitLot = 0;
  int16_t m_AdjLot = 0;
  int32_t m_AdjLevel = 0;
};

}  // namespace collaborators
