#pragma once
// The adjustor an "~A" code names: the first row of the tests joined with their kits and adjustors
// (data member "TestsKitsAdjustors") that the order download fetched for the code.
#include "lis/manager/lisrecord.h"

#include <cstdint>

namespace hostlink {

class FindAdjustor : public LISRecord {
 public:
  FindAdjustor();

  int32_t AdjustorsID() const { return m_AdjustorsID; }
  void setAdjustorsID(int32_t v) { m_AdjustorsID = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_AdjustorsID = 0;
};

}  // namespace hostlink
