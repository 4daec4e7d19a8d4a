/*
 * Declares KitAdjustor, a KitRecord over the Adjustors data member that holds one adjustor row of
 * a kit.
 */
#pragma once
// An adjustor of a kit (data member "Adjustors"): every setter marks its property for Update.
#include "kits/kitrecord.h"

#include <cstdint>

namespace reagentry {

class KitAdjustor : public KitRecord {
 public:
  KitAdjustor() : KitRecord(QStringLiteral("Adjustors"), QStringLiteral("KitAdjustor"), QStringLiteral("Inti")) {}

  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) { setMarked(m_KitID, value, "KitID"); }
  int16_t AdjLot() const { return m_AdjLot; }
  void setAdjLot(int16_t value) { setMarked(m_AdjLot, value, "AdjLot"); }
  // A single-level row holds the default count rate here. A two-level row holds the adjustor's
  // dose, with the curve's result in GoldCount.
  double AdjCPS() const { return m_AdjCPS; }
  void setAdjCPS(double value) { setMarked(m_AdjCPS, value, "AdjCPS"); }
  int32_t GoldCount() const { return m_GoldCount; }
  void setGoldCount(int32_t value) { setMarked(m_GoldCount, value, "GoldCount"); }
  // 0 single adjustor, 1 low, 2 high.
  void setAdjLevel(int32_t value) { setMarked(m_AdjLevel, value, "AdjLevel"); }
  int32_t AdjLevel() const { return m_AdjLevel; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_KitID = 0;
  int16_t m_AdjLot = 0;
  double m_AdjCPS = 0.0;
  int32_t m_GoldCount = 0;
  // Bound to Adj_LevelThe kit's adjustors are fetched ordered by it, so level 1 comes before level
  // 2.
  int32_t m_AdjLevel = 0;
};

}  // namespace reagentry
