#pragma once
// The test tubes that entered the incubator before the analyser reported its reagent carousel to this
// host, so that their kit was not known: each result row is made at once (without a kit, in process) and
// waits here with what finds its kit once the carousel comes: its test, assay lot and the carousel
// position that served it; a reading that comes first is held with it. Kept in the stored tube model.
#include "results/heldreading.h"

#include <QJsonArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace frontdesk {

struct KitWait {
  int32_t resultId = 0;
  int32_t sampleId = 0;
  int32_t sampleType = 0;
  int16_t testId = 0;
  int16_t assayLot = 0;
  int16_t reagentPosition = 0;
  int16_t cup = 0;
  uint8_t replicate = 0;
  std::optional<reckoner::HeldReading> reading;

  bool operator==(const KitWait&) const = default;
};

class KitWaits {
 public:
  bool empty() const { return m_waits.empty(); }
  const std::vector<KitWait>& all() const { return m_waits; }
  void add(const KitWait& wait) { m_waits.push_back(wait); }
  void clear() { m_waits.clear(); }
  // The wait of this result, or null.
  KitWait* find(int32_t resultId);
  // The result of this sample, test and assay lot that waits without a reading yet, its lowest
  // replicate first (the analyser reads a sample's tubes in the order it loaded them); 0 when none.
  int32_t awaitingReading(int32_t sampleId, int16_t testId, int16_t assayLot) const;

  // The stored form: one object per wait; reading it back is strict (a missing or wrong field gives
  // nothing and says why in `problem`).
  QJsonArray toJson() const;
  static std::optional<KitWaits> fromJson(const QJsonArray& array, QString& problem);

  bool operator==(const KitWaits&) const = default;

 private:
  std::vector<KitWait> m_waits;
};

}  // namespace frontdesk
