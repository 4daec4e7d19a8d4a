#pragma once
// The control a "~C" code names: the first row of Controls (data member "ControlsData") that the
// order download fetched for the code.
#include "lis/manager/lisrecord.h"

#include <cstdint>

namespace hostlink {

class FindControl : public LISRecord {
 public:
  FindControl();

  int32_t ControlsID() const { return m_ControlsID; }
  void setControlsID(int32_t v) { m_ControlsID = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_ControlsID = 0;
};

}  // namespace hostlink
