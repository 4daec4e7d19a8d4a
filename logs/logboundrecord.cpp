/*
 * Binding of the log and batch records with their error trail: Init rejects a missing data object,
 * and a BoundOnce record whose binding was released, before the base binds. Any platform error
 * gets this class's Init added to its trail and is rethrown. DestroyBindingCollection marks the
 * record once the base has released it.
 */
#include "logs/logboundrecord.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"

namespace logs {

LogBoundRecord::LogBoundRecord(QString keyName, QString className, Kind kind)
    : platform::db::BoundRecord(std::move(keyName)), m_className(std::move(className)), m_kind(kind) {}

void LogBoundRecord::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox) {
  try {
    if (m_kind == Kind::BoundOnce && m_destroyed)
      throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, m_className);
    if (!objStrongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, m_className);
    platform::db::BoundRecord::Init(objStrongbox);
  } catch (platform::Error& error) {
    if (m_kind == Kind::BoundOnce)
      error.addSpacedTrail(m_className, QStringLiteral("Init"));
    else
      error.addTrail(m_className, QStringLiteral("Init"));
    // The rethrow keeps the original error number; only the trail grows.
    throw;
  }
}

void LogBoundRecord::DestroyBindingCollection() {
  platform::db::BoundRecord::DestroyBindingCollection();
  // This is set only after the base call returns, so a release that throws leaves the record
  // bindable.
  m_destroyed = true;
}

}  // namespace logs
