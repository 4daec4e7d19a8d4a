#include "diagnostics/vlxconfig.h"

#include "platform/db/bindingcollection.h"

namespace rawprobe {

VLXConfig::VLXConfig() : OwnBoundRecord(QStringLiteral("VLXConfig"), strongbox::CONFIGURATION_ALL) { bind(); }

void VLXConfig::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_HWF, QStringLiteral("HWF"), QStringLiteral("IC_HardwareFactor"));
  binding.Add(&m_PMTMult, QStringLiteral("PMTMult"), QStringLiteral("IC_PMTMultiplier"));
  binding.Add(&m_SerialNum, QStringLiteral("SerialNum"), QStringLiteral("IC_SerialNum"));
}

}  // namespace rawprobe
