/*
 * Binds a LIS record to its data member, adding its class name to the trail of any binding
 * failure.
 */
#include "lis/manager/lisrecord.h"

#include "database/istrongbox.h"
#include "lis/manager/spacedtrail.h"

namespace hostlink {

LISRecord::LISRecord(QString keyName, QString className)
    : platform::db::BoundRecord(std::move(keyName)), m_className(std::move(className)) {}

void LISRecord::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox) {
  // With no class name there is nothing to add, so the error passes on unchanged.
  if (m_className.isEmpty()) {
    platform::db::BoundRecord::Init(objStrongbox);
    return;
  }
  withSpacedTrail(m_className, "Init", [&] { platform::db::BoundRecord::Init(objStrongbox); });
}

}  // namespace hostlink
