#include "home/kitwaits.h"

#include <QJsonObject>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace frontdesk {

KitWait* KitWaits::find(int32_t resultId) {
  for (KitWait& wait : m_waits)
    if (wait.resultId == resultId) return &wait;
  return nullptr;
}

int32_t KitWaits::awaitingReading(int32_t sampleId, int16_t testId, int16_t assayLot) const {
  const KitWait* first = nullptr;
  for (const KitWait& wait : m_waits) {
    if (wait.sampleId != sampleId || wait.testId != testId || wait.assayLot != assayLot || wait.reading) continue;
    if (!first || wait.replicate < first->replicate) first = &wait;
  }
  return first ? first->resultId : 0;
}

namespace {
struct UnreadableWait {
  QString problem;
};

// A whole-number field of a stored record: its key and its member.
template <typename Record>
struct IntegerField {
  const char* key;
  std::variant<int32_t Record::*, int16_t Record::*, uint8_t Record::*> member;
};

const IntegerField<KitWait> kWaitFields[] = {
    {"resultId", &KitWait::resultId}, {"sampleId", &KitWait::sampleId},   {"sampleType", &KitWait::sampleType},
    {"testId", &KitWait::testId},     {"assayLot", &KitWait::assayLot},   {"reagentPosition", &KitWait::reagentPosition},
    {"cup", &KitWait::cup},           {"replicate", &KitWait::replicate},
};
const IntegerField<reckoner::HeldReading> kReadingFields[] = {
    {"testId", &reckoner::HeldReading::testId},
    {"reagentLot", &reckoner::HeldReading::reagentLot},
    {"correctedCPS", &reckoner::HeldReading::correctedCPS},
    {"preCount", &reckoner::HeldReading::preCount},
    {"darkCount", &reckoner::HeldReading::darkCount},
    {"diluentFactorId", &reckoner::HeldReading::diluentFactorId},
    {"errorStatus", &reckoner::HeldReading::errorStatus},
    {"tempStatus", &reckoner::HeldReading::tempStatus},
};
const char* const kAnalysed = "analysed";

template <typename Integer>
Integer integerOf(const QJsonObject& object, const char* key, int index) {
  const QJsonValue value = object.value(QLatin1String(key));
  const double number = value.toDouble(std::nan(""));
  if (!value.isDouble() || std::floor(number) != number || number < static_cast<double>(std::numeric_limits<Integer>::min()) ||
      number > static_cast<double>(std::numeric_limits<Integer>::max()))
    throw UnreadableWait{QStringLiteral("wait %1 holds no whole number of its range in %2").arg(index + 1).arg(QLatin1String(key))};
  return static_cast<Integer>(number);
}

double realOf(const QJsonObject& object, const char* key, int index) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isDouble()) throw UnreadableWait{QStringLiteral("wait %1 holds no number in %2").arg(index + 1).arg(QLatin1String(key))};
  return value.toDouble();
}

template <typename Record, size_t Count>
QJsonObject objectOf(const Record& record, const IntegerField<Record> (&fields)[Count]) {
  QJsonObject object;
  for (const IntegerField<Record>& field : fields)
    std::visit([&](auto member) { object.insert(QLatin1String(field.key), static_cast<qint64>(record.*member)); }, field.member);
  return object;
}

// Reads the fields of wait `index` (0-based) into `record`; a missing or wrong one throws what it is.
template <typename Record, size_t Count>
void readFields(Record& record, const QJsonObject& object, const IntegerField<Record> (&fields)[Count], int index) {
  for (const IntegerField<Record>& field : fields)
    std::visit(
        [&](auto member) {
          using Integer = std::remove_reference_t<decltype(record.*member)>;
          record.*member = integerOf<Integer>(object, field.key, index);
        },
        field.member);
}
}  // namespace

QJsonArray KitWaits::toJson() const {
  QJsonArray array;
  for (const KitWait& wait : m_waits) {
    QJsonObject object = objectOf(wait, kWaitFields);
    if (wait.reading) {
      QJsonObject reading = objectOf(*wait.reading, kReadingFields);
      reading.insert(QLatin1String(kAnalysed), wait.reading->analysed);
      object.insert(QStringLiteral("reading"), reading);
    }
    array.append(object);
  }
  return array;
}

std::optional<KitWaits> KitWaits::fromJson(const QJsonArray& array, QString& problem) {
  KitWaits waits;
  try {
    for (int i = 0; i < array.size(); ++i) {
      if (!array.at(i).isObject()) throw UnreadableWait{QStringLiteral("wait %1 is no object").arg(i + 1)};
      const QJsonObject o = array.at(i).toObject();
      KitWait wait;
      readFields(wait, o, kWaitFields, i);
      if (o.contains(QStringLiteral("reading"))) {
        if (!o.value(QStringLiteral("reading")).isObject()) throw UnreadableWait{QStringLiteral("wait %1 holds no reading").arg(i + 1)};
        const QJsonObject r = o.value(QStringLiteral("reading")).toObject();
        reckoner::HeldReading reading;
        readFields(reading, r, kReadingFields, i);
        reading.analysed = realOf(r, kAnalysed, i);
        wait.reading = reading;
      }
      waits.add(wait);
    }
  } catch (const UnreadableWait& unreadable) {
    problem = unreadable.problem;
    return std::nullopt;
  }
  return waits;
}

}  // namespace frontdesk
