#include "home/kitwaits.h"

#include <QJsonObject>
#include <cmath>
#include <limits>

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
}  // namespace

QJsonArray KitWaits::toJson() const {
  QJsonArray array;
  for (const KitWait& wait : m_waits) {
    QJsonObject object{{QStringLiteral("resultId"), wait.resultId},     {QStringLiteral("sampleId"), wait.sampleId},
                       {QStringLiteral("sampleType"), wait.sampleType}, {QStringLiteral("testId"), wait.testId},
                       {QStringLiteral("assayLot"), wait.assayLot},     {QStringLiteral("reagentPosition"), wait.reagentPosition},
                       {QStringLiteral("cup"), wait.cup},               {QStringLiteral("replicate"), wait.replicate}};
    if (wait.reading) {
      const reckoner::HeldReading& r = *wait.reading;
      object.insert(QStringLiteral("reading"),
                    QJsonObject{{QStringLiteral("testId"), r.testId},
                                {QStringLiteral("reagentLot"), r.reagentLot},
                                {QStringLiteral("correctedCPS"), r.correctedCPS},
                                {QStringLiteral("preCount"), r.preCount},
                                {QStringLiteral("darkCount"), r.darkCount},
                                {QStringLiteral("diluentFactorId"), r.diluentFactorId},
                                {QStringLiteral("errorStatus"), r.errorStatus},
                                {QStringLiteral("tempStatus"), r.tempStatus},
                                {QStringLiteral("analysed"), r.analysed}});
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
      wait.resultId = integerOf<int32_t>(o, "resultId", i);
      wait.sampleId = integerOf<int32_t>(o, "sampleId", i);
      wait.sampleType = integerOf<int32_t>(o, "sampleType", i);
      wait.testId = integerOf<int16_t>(o, "testId", i);
      wait.assayLot = integerOf<int16_t>(o, "assayLot", i);
      wait.reagentPosition = integerOf<int16_t>(o, "reagentPosition", i);
      wait.cup = integerOf<int16_t>(o, "cup", i);
      wait.replicate = integerOf<uint8_t>(o, "replicate", i);
      if (o.contains(QStringLiteral("reading"))) {
        if (!o.value(QStringLiteral("reading")).isObject()) throw UnreadableWait{QStringLiteral("wait %1 holds no reading").arg(i + 1)};
        const QJsonObject r = o.value(QStringLiteral("reading")).toObject();
        reckoner::HeldReading reading;
        reading.testId = integerOf<int16_t>(r, "testId", i);
        reading.reagentLot = integerOf<int16_t>(r, "reagentLot", i);
        reading.correctedCPS = integerOf<int32_t>(r, "correctedCPS", i);
        reading.preCount = integerOf<int32_t>(r, "preCount", i);
        reading.darkCount = integerOf<int32_t>(r, "darkCount", i);
        reading.diluentFactorId = integerOf<int32_t>(r, "diluentFactorId", i);
        reading.errorStatus = integerOf<int32_t>(r, "errorStatus", i);
        reading.tempStatus = integerOf<int32_t>(r, "tempStatus", i);
        reading.analysed = realOf(r, "analysed", i);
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
