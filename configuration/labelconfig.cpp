/*
 * Binds a label's id and current text to the LblConf_ID and LblConf_Current columns of the
 * LabelConfigurations member, under the trail name LabelConfig.
 */
#include "configuration/labelconfig.h"

#include "platform/db/bindingcollection.h"

namespace setupdesk {

LabelConfig::LabelConfig() : BoundConfig(QStringLiteral("LabelConfig"), QStringLiteral("LabelConfigurations")) {}

void LabelConfig::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_Label_ID, QStringLiteral("Label_ID"), QStringLiteral("LblConf_ID"));
  binding.Add(&m_Label_Text, QStringLiteral("Label_Text"), QStringLiteral("LblConf_Current"));
}

}  // namespace setupdesk
