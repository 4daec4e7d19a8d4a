#pragma once
// A kit of the kit list (data member "Kits"): every setter marks its property, so the data object's
// Update writes it into the current row.
#include "kits/kitrecord.h"

#include <QVariant>

#include <cstdint>

namespace reagentry {

class KitInfo : public KitRecord {
 public:
  KitInfo() : KitRecord(QStringLiteral("Kits"), QStringLiteral("KitInfo"), QString()) {}
  ~KitInfo() override { Class_Terminate(); }

  // Kept as a 16-bit value, as the column is: outside -32768..32767 raises Overflow (6).
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t value);
  int16_t TestLot() const { return m_TestLot; }
  void setTestLot(int16_t value) { setMarked(m_TestLot, value, "TestLot"); }
  int16_t KitLot() const { return m_KitLot; }
  void setKitLot(int16_t value) { setMarked(m_KitLot, value, "KitLot"); }
  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) { setMarked(m_KitID, value, "KitID"); }
  int16_t ReagentLot() const { return m_ReagentLot; }
  void setReagentLot(int16_t value) { setMarked(m_ReagentLot, value, "ReagentLot"); }
  double KitExpiration() const { return m_KitExpiration; }
  // The column as stored, Null where the kit has no expiry date: what strongbox::KitExpiry judges.
  const QVariant& KitExpirationAsStored() const { return m_KitExpirationAsStored; }
  void setKitExpiration(double value) { setMarked(m_KitExpiration, value, "KitExpiration"); }
  double CP1() const { return m_CP1; }
  void setCP1(double value) { setMarked(m_CP1, value, "CP1"); }
  double CP2() const { return m_CP2; }
  void setCP2(double value) { setMarked(m_CP2, value, "CP2"); }
  double CP3() const { return m_CP3; }
  void setCP3(double value) { setMarked(m_CP3, value, "CP3"); }
  double CP4() const { return m_CP4; }
  void setCP4(double value) { setMarked(m_CP4, value, "CP4"); }
  bool Active() const { return m_Active; }
  void setActive(bool value) { setMarked(m_Active, value, "Active"); }

  void Class_Terminate() { DestroyBindingCollection(); }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int16_t m_TestID = 0;
  int16_t m_TestLot = 0;
  int16_t m_KitLot = 0;
  int32_t m_KitID = 0;
  int16_t m_ReagentLot = 0;
  double m_KitExpiration = 0.0;
  QVariant m_KitExpirationAsStored;
  double m_CP1 = 0.0;
  double m_CP2 = 0.0;
  double m_CP3 = 0.0;
  double m_CP4 = 0.0;
  bool m_Active = false;
};

}  // namespace reagentry
