#pragma once
// A record as it crosses the record layer: fields under integer keys (the record's key
// enumeration), child records under text keys ("P2", "O0", "R1"), both in the order added. Items
// are field texts, a few numbers, or a child record held by reference.
#include "platform/core/dictionary.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <variant>

namespace platform::astm {

using RecordKey = std::variant<int32_t, QString>;

class RecordDictionary;
using RecordPtr = std::shared_ptr<RecordDictionary>;

class RecordDictionary : public platform::Dictionary<RecordKey, QVariant> {
 public:
  static RecordPtr create() { return std::make_shared<RecordDictionary>(); }

  void addField(int32_t key, const QVariant& value) { Add(RecordKey(key), value); }
  void addChild(const QString& key, const RecordPtr& child);
  // The item under an integer key as text ("" when absent); numbers in plain decimal.
  QString fieldText(int32_t key) const;
  bool hasField(int32_t key) const { return Exists(RecordKey(key)); }

  // A child record held in an item, or null when the item holds no record.
  static RecordPtr recordIn(const QVariant& item);
  static QVariant holding(const RecordPtr& record);
  // How an item is written as text: texts as they stand, whole numbers in decimal, single-precision
  // numbers with up to 7 significant digits, others with up to 15.
  static QString itemText(const QVariant& item);
};

}  // namespace platform::astm

Q_DECLARE_METATYPE(platform::astm::RecordPtr)
