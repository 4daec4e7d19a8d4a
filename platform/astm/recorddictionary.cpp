/*
 * Keeps a record's fields under integer keys and its child records, wrapped as QVariant shared
 * pointers, under text keys; recordIn unwraps a child only when the stored type is exactly
 * RecordPtr.
 */
#include "platform/astm/recorddictionary.h"

namespace platform::astm {

void RecordDictionary::addChild(const QString& key, const RecordPtr& child) { Add(RecordKey(key), holding(child)); }

QString RecordDictionary::fieldText(int32_t key) const {
  const RecordKey k(key);
  return Exists(k) ? itemText(Item(k)) : QString();
}

RecordPtr RecordDictionary::recordIn(const QVariant& item) {
  // An item that merely converts to RecordPtr but holds another type gives null.
  if (!item.canConvert<RecordPtr>() || item.metaType() != QMetaType::fromType<RecordPtr>()) return nullptr;
  return item.value<RecordPtr>();
}

QVariant RecordDictionary::holding(const RecordPtr& record) { return QVariant::fromValue(record); }

QString RecordDictionary::itemText(const QVariant& item) {
  switch (item.metaType().id()) {
    // Widening to double first and keeping 7 digits turns 0.1f into "0.1" rather than its long
    // double expansion.
    case QMetaType::Float: return QString::number(static_cast<double>(item.toFloat()), 'g', 7);
    case QMetaType::Double: return QString::number(item.toDouble(), 'g', 15);
    case QMetaType::Bool: return item.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: break;
  }
  if (!item.isValid() || item.isNull()) return QString();
  return item.toString();
}

}  // namespace platform::astm
