#pragma once
// Field access by name to the instrument's test result record in a variant, as result calculation
// reads it: the record is the instrument proxy's own type (a gadget with one property per field), or a
// map with the same keys. Result calculation does not depend on the proxy's declarations.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <cstdint>

namespace reckoner {

class TestResultsFields {
 public:
  static constexpr int kPMTCounts = 12;

  explicit TestResultsFields(QVariant& record);

  int32_t readLong(const char* field) const;
  int16_t readInteger(const char* field) const;
  // Photomultiplier counts 0 to 11.
  std::array<int32_t, kPMTCounts> readPMTCounts(const char* field) const;
  void writeInteger(const char* field, int16_t value);
  // The record's fields as the analyser sent them, for the event log of a result that could not be
  // stored ("raw: cup 12, sequence 3, ..."); the fields it lacks are left out.
  QString rawText() const;

 private:
  QVariant read(const char* field) const;
  [[noreturn]] static void missing(const char* field);
  QVariant& m_record;
  // A map record is taken apart once: each field is then found without building its name as text.
  bool m_isMap = false;
  QVariantMap m_map;
};

}  // namespace reckoner
