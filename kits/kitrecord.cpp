/*
 * Binds a kit record's properties through the base record's Init. When a trail place was given, it
 * adds the class and that place to any platform error before raising it again.
 */
#include "kits/kitrecord.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"

namespace reagentry {

KitRecord::KitRecord(QString keyName, QString className, QString trailPlace)
    : platform::db::BoundRecord(std::move(keyName)),
      m_className(std::move(className)),
      m_trailPlace(std::move(trailPlace)) {}

void KitRecord::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox) {
  try {
    platform::db::BoundRecord::Init(objStrongbox);
  } catch (platform::Error& error) {
    // The bare throw raises the same error object, so the trail added here goes out with it.
    if (!m_trailPlace.isEmpty()) error.addTrail(m_className, m_trailPlace);
    throw;
  }
}

}  // namespace reagentry
