#pragma once
// A kit: its test, lots, expiry and master curve parameters; read only.
// Bound by column name to the data member under the key "Kits".
#include "results/boundrecord.h"

#include <QString>
#include <QVariant>
#include <cstdint>

namespace reckoner {

class KitInfo : public BoundRecord {
 public:
  KitInfo() : BoundRecord(QStringLiteral("Kits")) {}

  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) { m_KitID = value; }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t value) { m_TestID = value; }
  int16_t ReagentLot() const { return m_ReagentLot; }
  void setReagentLot(int16_t value) { m_ReagentLot = value; }
  int16_t TestUnitLot() const { return m_TestUnitLot; }
  void setTestUnitLot(int16_t value) { m_TestUnitLot = value; }
  int16_t KitLot() const { return m_KitLot; }
  void setKitLot(int16_t value) { m_KitLot = value; }
  // The day count, 0 where the kit has no expiry date; as stored (Null there) for strongbox::KitExpiry.
  double KitExpDate() const { return m_KitExpDate.isNull() ? 0.0 : m_KitExpDate.toDouble(); }
  const QVariant& KitExpDateAsStored() const { return m_KitExpDate; }
  void setKitExpDate(const QVariant& value) { m_KitExpDate = value; }
  double P1() const { return m_P1; }
  void setP1(double value) { m_P1 = value; }
  double P2() const { return m_P2; }
  void setP2(double value) { m_P2 = value; }
  double P3() const { return m_P3; }
  void setP3(double value) { m_P3 = value; }
  double P4() const { return m_P4; }
  void setP4(double value) { m_P4 = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_KitID = 0;
  int32_t m_TestID = 0;
  int16_t m_ReagentLot = 0;
  int16_t m_TestUnitLot = 0;
  int16_t m_KitLot = 0;
  QVariant m_KitExpDate;
  double m_P1 = 0.0;
  double m_P2 = 0.0;
  double m_P3 = 0.0;
  double m_P4 = 0.0;
};

}  // namespace reckoner
