#pragma once
// The link of a test with a control; read only.
// Bound by column name to the data member under the key "TestsControl".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class RetrieveTstCtl : public BoundRecord {
 public:
  RetrieveTstCtl() : BoundRecord(QStringLiteral("TestsControl")) {}

  int32_t TestControlID() const { return m_TestControlID; }
  void setTestControlID(int32_t value) { m_TestControlID = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_TestControlID = 0;
};

}  // namespace reckoner
