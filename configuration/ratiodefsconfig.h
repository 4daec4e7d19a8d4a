#pragma once
// The ratio definitions, one row each: a ratio pairs two tests whose results on one sample are set in
// ratio. The two tests and the active flag are written back; the id, the name and the edit and
// visible flags change the object only.
#include "configuration/boundconfig.h"

#include <QString>
#include <cstdint>

namespace setupdesk {

class RatioDefsConfig : public BoundConfig {
 public:
  RatioDefsConfig();

  int32_t RatioDefID() const { return m_RatioDefID; }
  void setRatioDefID(int32_t value) { m_RatioDefID = value; }
  QString RatioDefName() const { return m_RatioDefName; }
  void setRatioDefName(const QString& value) { m_RatioDefName = value; }
  int32_t RatioDefTest1() const { return m_RatioDefTest1; }
  void setRatioDefTest1(int32_t value) { setMarked(m_RatioDefTest1, value, "RatioDefTest1"); }
  int32_t RatioDefTest2() const { return m_RatioDefTest2; }
  void setRatioDefTest2(int32_t value) { setMarked(m_RatioDefTest2, value, "RatioDefTest2"); }
  // The stored flag: -1 active, 0 not.
  int16_t RatioDefActive() const { return m_RatioDefActive; }
  void setRatioDefActive(int16_t value) { setMarked(m_RatioDefActive, value, "RatioDefActive"); }
  bool RatioDefTestEdit() const { return m_RatioDefTestEdit; }
  void setRatioDefTestEdit(bool value) { m_RatioDefTestEdit = value; }
  bool RatioDefTestVisible() const { return m_RatioDefTestVisible; }
  void setRatioDefTestVisible(bool value) { m_RatioDefTestVisible = value; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_RatioDefID = 0;
  QString m_RatioDefName;
  int32_t m_RatioDefTest1 = 0;
  int32_t m_RatioDefTest2 = 0;
  int16_t m_RatioDefActive = 0;
  bool m_RatioDefTestEdit = false;
  bool m_RatioDefTestVisible = false;
};

}  // namespace setupdesk
