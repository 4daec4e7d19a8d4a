// Reading the instrument's record by field name, from a gadget and from a map.
#include "results/testresultsfields.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <QList>
#include <QObject>
#include <gtest/gtest.h>

namespace {
// `Q_GADGET` and the `MEMBER` properties expose the three fields by name, which is how
// `TestResultsFields` finds them inside a `QVariant`.
struct GadgetRecord {
  Q_GADGET
  Q_PROPERTY(int32_t lPreCount MEMBER lPreCount)
  Q_PROPERTY(int16_t nSampleNumber MEMBER nSampleNumber)
  Q_PROPERTY(QList<int32_t> lPMTCount MEMBER lPMTCount)
 public:
  int32_t lPreCount = 0;
  int16_t nSampleNumber = 0;
  QList<int32_t> lPMTCount;
};
}  // namespace
// Needed so `QVariant::fromValue` and `value<GadgetRecord>` can hold and return the gadget.
Q_DECLARE_METATYPE(GadgetRecord)

using platform::testing::caughtErrorNumber;
using reckoner::TestResultsFields;

TEST(TestResultsFields, ReadsAndWritesAGadgetByFieldName) {
  GadgetRecord record;
  record.lPreCount = 1024;
  record.nSampleNumber = 1200;
  for (int i = 1; i <= 12; ++i) record.lPMTCount.append(i * 100);
  QVariant variant = QVariant::fromValue(record);
  TestResultsFields fields(variant);
  EXPECT_EQ(fields.readLong("lPreCount"), 1024);
  // The twelfth count is 12 * 100 = 1200.
  EXPECT_EQ(fields.readPMTCounts("lPMTCount")[11], 1200);
  fields.writeInteger("nSampleNumber", 0);
  // The write goes into the caller's variant, not into a copy.
  EXPECT_EQ(variant.value<GadgetRecord>().nSampleNumber, 0);
  // A field the record lacks raises `platform::Error`.
  EXPECT_THROW(fields.readLong("lDarkCount"), platform::Error);
}

TEST(TestResultsFields, ReadsAMapAndRefusesShortOrOverflowingValues) {
  QVariantMap map{{"lPreCount", 5}, {"nAssayLot", 70000}, {"lPMTCount", QVariantList{1, 2, 3}}};
  QVariant variant = map;
  TestResultsFields fields(variant);
  EXPECT_EQ(fields.readLong("lPreCount"), 5);
  // 70000 does not fit the 16-bit range `readInteger` reads into, so it raises Overflow.
  EXPECT_EQ(caughtErrorNumber([&] { fields.readInteger("nAssayLot"); }), platform::RuntimeError::Overflow);
  // A list of three counts raises `SubscriptOutOfRange`, whereas the gadget's twelve were read
  // without error.
  EXPECT_EQ(caughtErrorNumber([&] { fields.readPMTCounts("lPMTCount"); }), platform::RuntimeError::SubscriptOutOfRange);
  // A map field can be written only when the map already holds that name.
  EXPECT_THROW(fields.writeInteger("nSampleNumber", 0), platform::Error);
}

TEST(TestResultsFields, AMapFieldWrittenReadsBackAndReachesTheRecordWhileNamesKeepTheirCase) {
  QVariant variant = QVariantMap{{"nSampleNumber", 1200}, {"lPreCount", 7}};
  TestResultsFields fields(variant);
  fields.writeInteger("nSampleNumber", 0);
  EXPECT_EQ(fields.readInteger("nSampleNumber"), 0);
  // The written value is visible in the caller's map as well as through `fields`.
  EXPECT_EQ(variant.toMap().value("nSampleNumber").toInt(), 0);
  EXPECT_EQ(fields.readLong("lPreCount"), 7);
  // Names are matched exactly, so a lowercase spelling is not found.
  EXPECT_THROW(fields.readLong("lprecount"), platform::Error);
}

#include "testresultsfields_test.moc"
