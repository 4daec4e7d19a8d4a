#include "lis/manager/lisrecord.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"

namespace hostlink {

LISRecord::LISRecord(QString keyName, QString className)
    : platform::db::BoundRecord(std::move(keyName)), m_className(std::move(className)) {}

void LISRecord::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox) {
  try {
    platform::db::BoundRecord::Init(objStrongbox);
  } catch (platform::Error& e) {
    e.addSpacedTrail(m_className, QStringLiteral("Init"));
    throw;
  }
}

}  // namespace hostlink
