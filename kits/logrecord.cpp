/*
 * Wraps the base record's Init and DestroyBindingCollection so that an error raised inside either
 * one names this record's class and the operation.
 */
#include "kits/logrecord.h"

#include "database/istrongbox.h"
#include "platform/core/errortrail.h"

namespace calibledger {

LogRecord::LogRecord(QString keyName, QString className)
    : platform::db::BoundRecord(std::move(keyName)), m_className(std::move(className)) {}

void LogRecord::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox) {
  // The lambda captures by reference; the trail runs it at once and adds its place to whatever it
  // raises.
  platform::ErrorTrail(m_className).plain("Init", [&] { platform::db::BoundRecord::Init(objStrongbox); });
}

void LogRecord::DestroyBindingCollection() {
  platform::ErrorTrail(m_className).plain("DestroyBindingCollection",
                                          [&] { platform::db::BoundRecord::DestroyBindingCollection(); });
}

}  // namespace calibledger
