#pragma once
// The volume per test of one test and part. Its setter only stores.
// Bound by column name to the data member under the key "TestVolumes".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace frontdesk {

class RetrieveReaVol : public reckoner::BoundRecord {
 public:
  RetrieveReaVol() : BoundRecord(QStringLiteral("TestVolumes")) {}

  int32_t ReagentVol() const { return m_ReagentVol; }
  void setReagentVol(int32_t value) { m_ReagentVol = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_ReagentVol = 0;
};

}  // namespace frontdesk
