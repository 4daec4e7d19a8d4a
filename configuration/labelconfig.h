#pragma once
// The configurable labels, one row each: the id and the current text. Only the text is written back;
// setLabel_ID changes the object only, and the next row change brings the row's own id back.
#include "configuration/boundconfig.h"

#include <QString>
#include <cstdint>

namespace setupdesk {

class LabelConfig : public BoundConfig {
 public:
  LabelConfig();

  int32_t Label_ID() const { return m_Label_ID; }
  void setLabel_ID(int32_t value) { m_Label_ID = value; }
  QString Label_Text() const { return m_Label_Text; }
  void setLabel_Text(const QString& value) { setMarked(m_Label_Text, value, "Label_Text"); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_Label_ID = 0;
  QString m_Label_Text;
};

}  // namespace setupdesk
