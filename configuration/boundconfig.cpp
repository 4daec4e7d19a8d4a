/*
 * Keeps the class name so that Init can run BoundRecord's Init as an Init step on an error trail
 * carrying that name.
 */
#include "configuration/boundconfig.h"

#include "database/istrongbox.h"
#include "platform/core/errortrail.h"

namespace setupdesk {

BoundConfig::BoundConfig(QString className, QString keyName, std::optional<int> updateMode)
    : platform::db::BoundRecord(std::move(keyName), updateMode), m_className(std::move(className)) {}

void BoundConfig::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox) {
  platform::ErrorTrail(m_className).plain("Init", [&] { platform::db::BoundRecord::Init(objStrongbox); });
}

}  // namespace setupdesk
