#pragma once
// The test names by test id, for the diagnostics views. Owns its own data object; read only.
#include "diagnostics/ownboundrecord.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace rawprobe {

class TestNames : public OwnBoundRecord {
 public:
  // Opens the tests; binding errors are raised with "|TestNames::Bind" added.
  TestNames();

  int32_t ID() const { return m_ID; }
  void setID(int32_t value) { m_ID = value; }
  QString Name() const { return m_Name; }
  void setName(const QString& value) { m_Name = value; }

  // False when there are no tests.
  bool MoveFirst();
  // True when the test exists; it becomes the current row, so Name is its name.
  bool Find(int32_t lID);
  // The name of the test, or nothing: MoveFirst and Find in one call.
  std::optional<QString> nameOf(int32_t lID);

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_ID = 0;
  QString m_Name;
};

}  // namespace rawprobe
