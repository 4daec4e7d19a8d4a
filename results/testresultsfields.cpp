/*
 * Reads and writes named fields of a test result held in a QVariant, which is either a QVariantMap
 * or a gadget type with properties. The kind is fixed at construction. The map path works on a
 * copy and writes the whole map back into the caller's variant after a change. The gadget path
 * goes through QMetaProperty. Any field the value lacks raises error 438, a missing PMT list
 * raises type mismatch, and a short one raises out of range. rawText gathers every field it can
 * read into one diagnostic line, leaving out any that raise.
 */
#include "results/testresultsfields.h"

#include "platform/core/error.h"
#include "platform/core/variantconvert.h"

#include <QMetaProperty>
#include <QStringList>
#include <QSequentialIterable>

namespace reckoner {

namespace {
// The runtime's answer to a member that the object does not have.
constexpr int32_t kNoSuchMember = 438;

// QMetaType gives no meta object for types that are not gadgets or objects, such as a plain int.
// The callers treat that as a missing field.
const QMetaObject* gadgetOf(const QVariant& record) {
  return record.metaType().metaObject();
}
}  // namespace

// Always throws, which is why read and writeInteger carry on with no return after calling it.
void TestResultsFields::missing(const char* field) {
  throw platform::Error(kNoSuchMember, QStringLiteral("TestResults.%1").arg(QLatin1String(field)),
                        QStringLiteral("Object doesn't support this property or method"));
}

// The record is held by reference and must outlive this object. m_isMap is decided once, so the
// variant should not change kind afterwards.
TestResultsFields::TestResultsFields(QVariant& record)
    : m_record(record), m_isMap(record.typeId() == QMetaType::QVariantMap) {
  if (m_isMap) m_map = record.toMap();
}

QVariant TestResultsFields::read(const char* field) const {
  if (m_isMap) {
    // A handful of fields: compared in place, no key text made per read.
    const QLatin1StringView name(field);
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
      if (it.key() == name) return it.value();
    missing(field);
  }
  const QMetaObject* meta = gadgetOf(m_record);
  const int index = meta ? meta->indexOfProperty(field) : -1;
  if (index < 0) missing(field);
  // Reads on the variant's stored gadget without copying it out.
  return meta->property(index).readOnGadget(m_record.constData());
}

int32_t TestResultsFields::readLong(const char* field) const {
  return platform::VariantConvert::toLong(read(field));
}

int16_t TestResultsFields::readInteger(const char* field) const {
  return platform::VariantConvert::toInteger(read(field));
}

// A list shorter than kPMTCounts raises out of range. Entries past kPMTCounts are ignored.
std::array<int32_t, TestResultsFields::kPMTCounts> TestResultsFields::readPMTCounts(const char* field) const {
  const QVariant counts = read(field);
  if (!counts.canConvert<QVariantList>())
    throw platform::Error::runtime(platform::RuntimeError::TypeMismatch, QStringLiteral("TestResults.%1").arg(field));
  const QVariantList list = counts.value<QVariantList>();
  if (list.size() < kPMTCounts)
    throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange,
                                   QStringLiteral("TestResults.%1").arg(field));
  std::array<int32_t, kPMTCounts> result{};
  for (int i = 0; i < kPMTCounts; ++i) result[static_cast<size_t>(i)] = platform::VariantConvert::toLong(list[i]);
  return result;
}

// A record whose only readable fields are nSampleNumber 3 and nAssayNumber 12, with no PMT list,
// gives "raw: cup 3, assay 12".
QString TestResultsFields::rawText() const {
  static const std::array<std::pair<const char*, const char*>, 8> kFields{{{"cup", "nSampleNumber"},
                                                                          {"sequence", "nSampleSequence"},
                                                                          {"assay", "nAssayNumber"},
                                                                          {"assay lot", "nAssayLot"},
                                                                          {"reagent lot", "nReagentLot"},
                                                                          {"control", "nControl"},
                                                                          {"dark", "lDarkCount"},
                                                                          {"pre", "lPreCount"}}};
  QStringList parts;
  for (const auto& [label, field] : kFields) {
    try {
      parts << QStringLiteral("%1 %2").arg(QLatin1String(label)).arg(readLong(field));
    } catch (const platform::Error&) {
    }
  }
  try {
    QStringList counts;
    for (const int32_t count : readPMTCounts("lPMTCount")) counts << QString::number(count);
    parts << QStringLiteral("counts ") + counts.join(QLatin1Char(' '));
  } catch (const platform::Error&) {
  }
  return QStringLiteral("raw: ") + parts.join(QStringLiteral(", "));
}

// Only a key the map already has can be written. The whole map is reassigned into the caller's
// variant, so the change is visible outside this object.
void TestResultsFields::writeInteger(const char* field, int16_t value) {
  if (m_isMap) {
    if (!m_map.contains(QLatin1String(field))) missing(field);
    m_map.insert(QLatin1String(field), value);
    m_record = m_map;
    return;
  }
  const QMetaObject* meta = gadgetOf(m_record);
  const int index = meta ? meta->indexOfProperty(field) : -1;
  if (index < 0) missing(field);
  meta->property(index).writeOnGadget(m_record.data(), QVariant::fromValue(value));
}

}  // namespace reckoner
