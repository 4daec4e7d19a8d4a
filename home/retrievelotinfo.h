#pragma once
// One kit row, read for the lot message and the carousel view. Its setters only store.
// Bound by column name to the data member under the key "Kits".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace frontdesk {

class RetrieveLotInfo : public reckoner::BoundRecord {
 public:
  RetrieveLotInfo() : BoundRecord(QStringLiteral("Kits")) {}

  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) { m_KitID = value; }
  bool Active() const { return m_Active; }
  void setActive(bool value) { m_Active = value; }
  int16_t AssayLot() const { return m_AssayLot; }
  void setAssayLot(int16_t value) { m_AssayLot = value; }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t value) { m_TestID = value; }
  int16_t KitLot() const { return m_KitLot; }
  void setKitLot(int16_t value) { m_KitLot = value; }
  int16_t ReagentLot() const { return m_ReagentLot; }
  void setReagentLot(int16_t value) { m_ReagentLot = value; }
  // The assay lot as the lot message carries it: two upper-case hex digits for 0 to 127. Any other lot
  // has no code of its own and gives "A1", the analyser's "no usable kit" pair, so that the message
  // keeps its 48 characters.
  QString HexAssayLot() const;

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_KitID = 0;
  bool m_Active = false;
  int16_t m_AssayLot = 0;
  int32_t m_TestID = 0;
  int16_t m_KitLot = 0;
  int16_t m_ReagentLot = 0;
};

}  // namespace frontdesk
