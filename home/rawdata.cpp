/*
 * Binds the record's one member, the message text, to its Data column.
 */
#include "home/rawdata.h"

#include "platform/db/bindingcollection.h"

namespace frontdesk {

void RawData::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_SMessage, QStringLiteral("SMessage"), QStringLiteral("Data"));
}

}  // namespace frontdesk
