/*
 * Checks that RecordBuilder reads each field of an instrument status body from its fixed position,
 * and builds the reagent carousel and configuration tables from hex text. Each case fills a
 * StatusBody through its byte, word, count and statusByte setters, turns it into a QString with
 * bodyOf, and passes that to one RecordBuilder function; the returned struct is then compared
 * field by field. Further cases pin the sign and packing rules, and check that the records and
 * their lists can be read by property name through a QVariant's meta-object.
 */
#include "instrument/recordbuilder.h"

#include "proxyfixture.h"

#include <QMetaProperty>

using namespace instrument;
using namespace instrument::testing;

namespace {
// Widens the body's Latin-1 bytes into the QString that every RecordBuilder reader takes.
QString bodyOf(const StatusBody& b) { return QString::fromLatin1(b.body()); }
}  // namespace

TEST(RecordBuilder, ReadsEveryStatusFieldFromItsPosition) {
  StatusBody b(0x2A);
  // Twelve counts sit 6 apart at positions 5, 11, ... 71, valued 1000 to 12000. The list index
  // follows the position, so position 71 is lPMTCount[11].
  for (int k = 0; k < 12; ++k) b.count(5 + 6 * k, 1000 * (k + 1));
  // The word's top six bits are the low part of the sample sequence. Byte 219 below supplies the
  // rest, giving 3 * 64 + 5 = 197.
  b.word(77, (5 << 10) | 700);  // sequence low bits 5, sample number 700
  b.byte(219, 3).byte(81, 12).byte(99, 7).byte(105, 9).byte(215, 0x31);
  b.count(111, 123).count(117, 4567);
  b.byte(95, 4).word(101, 1500).byte(205, 2);
  b.byte(217, 0x44).byte(97, 0x40).byte(213, 0x11).word(225, 20).byte(229, 33);
  for (int i = 0; i < 8; ++i) b.word(123 + 4 * i, 0x100 + i);
  // Entries 0 and 1 start at 83 and 89, and entries 2 to 7 start at 167 to 197. Each entry's three
  // fields sit at its position, +2 and +4.
  const int chain[8][3] = {{254, 1, 2}, {253, 0, 0}, {12, 12, 7}, {127, 0, 0},
                           {255, 0, 0}, {240, 0, 0}, {250, 3, 4}, {1, 2, 3}};
  for (int k = 0; k < 8; ++k) {
    const int position = k < 2 ? 83 + 6 * k : 167 + 6 * (k - 2);
    b.byte(position, chain[k][0]).byte(position + 2, chain[k][1]).byte(position + 4, chain[k][2]);
  }
  const QString body = bodyOf(b);

  const typeTestResults result = RecordBuilder::testResults(body);
  EXPECT_EQ(result.nSampleNumber, 700);
  EXPECT_EQ(result.nSampleSequence, 3 * 64 + 5);
  EXPECT_EQ(result.nAssayNumber, 12);
  EXPECT_EQ(result.nAssayLot, 7);
  EXPECT_EQ(result.nReagentLot, 9);
  EXPECT_EQ(result.nControl, 0x31);
  EXPECT_EQ(result.lDarkCount, 123);
  EXPECT_EQ(result.lPreCount, 4567);
  ASSERT_EQ(result.lPMTCount.size(), 12);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(result.lPMTCount[k], 1000 * (k + 1));

  const typeReagentVolume volume = RecordBuilder::reagentVolume(body);
  EXPECT_EQ(volume.nReagentLoc, 4);
  EXPECT_EQ(volume.nReagentLevel, 1500);
  EXPECT_EQ(volume.nReagentRemoval, 2);

  const typeScreenData screen = RecordBuilder::screenData(body);
  EXPECT_EQ(screen.nSampleSeqHi, 0x44);
  EXPECT_EQ(screen.nControl_Byte, 0x40);
  EXPECT_EQ(screen.nLum_Control, 0x11);
  // Word 225 holds 20, which is read as 20 / 4 = 5.
  EXPECT_EQ(screen.nKilledSampleSeq, 5);
  EXPECT_EQ(screen.nKilledAssayNumber, 33);
  ASSERT_EQ(screen.udtLoadChain.size(), 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(screen.udtLoadChain[k], (typeLoadTube{int16_t(chain[k][0]), int16_t(chain[k][1]), int16_t(chain[k][2])}))
        << "entry " << k;
  }

  const typeTempData temps = RecordBuilder::tempData(body);
  // The eight temperature words at 123, 127, ... 151 come back in this field order.
  const int16_t read[] = {temps.nLumTemp, temps.nIncTemp,     temps.n35Temp,         temps.n39Temp,
                          temps.nReagentTemp, temps.nAmbTemp, temps.nInstrumentTemp, temps.nElectTemp};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(read[i], 0x100 + i) << "reading " << i;
}

TEST(RecordBuilder, SignedWordsAndPackedFields) {
  const struct {
    int word101;
    int16_t level;
  } levels[] = {{0xFFFF, -1}, {0x7FFF, 32767}, {0x8000, -32768}};
  for (const auto& c : levels) {
    // The word at 101 is read as a signed 16-bit value: 0xFFFF is -1 and 0x8000 is -32768.
    EXPECT_EQ(RecordBuilder::reagentVolume(bodyOf(StatusBody(1).word(101, c.word101))).nReagentLevel, c.level);
  }

  // With all bits set, the sample number keeps the low 10 bits of word 77, which is 1023. The
  // sequence is byte 219 * 64 plus the word's top 6 bits: 255 * 64 + 63 = 16383.
  const typeTestResults packed = RecordBuilder::testResults(bodyOf(StatusBody(1).word(77, 0xFFFF).byte(219, 0xFF)));
  EXPECT_EQ(packed.nSampleNumber, 1023);
  EXPECT_EQ(packed.nSampleSequence, 16383);

  // The killed sample word divided by 4, halves to the even neighbour.
  const struct {
    int word;
    int16_t sequence;
  } killed[] = {{0x0006, 2}, {0x000A, 2}, {0x000E, 4}, {0xFFFE, 0}, {0xFFFA, -2}};
  for (const auto& c : killed) {
    EXPECT_EQ(RecordBuilder::screenData(bodyOf(StatusBody(1).word(225, c.word))).nKilledSampleSeq, c.sequence)
        << c.word;
  }

  const struct {
    int byte3;
    int byte5;
    int16_t indicator;
  } white[] = {{0x40, 0xFF, 0xC1}, {0x00, 0x3F, 0}, {0x40, 0x00, 1}, {0xBF, 0x80, 0x80}};
  for (const auto& c : white) {
    const StatusBody b = StatusBody(1).statusByte(3, c.byte3).statusByte(5, c.byte5);
    EXPECT_EQ(RecordBuilder::screenData(bodyOf(b)).nWhiteIndicator, c.indicator) << c.byte3 << "/" << c.byte5;
  }
}

// Builds the record directly, without RecordBuilder, and reads lPreCount back by name through its
// gadget meta-object. The two enum values are pinned to their numbers.
TEST(DataType, CarriesTheRecordsThatSubscribersReadByFieldName) {
  DataType::typeTestResults result;
  result.lPreCount = 1509;
  const QVariant data = QVariant::fromValue(result);
  const QMetaObject* meta = data.metaType().metaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->property(meta->indexOfProperty("lPreCount")).readOnGadget(data.constData()).toInt(), 1509);
  EXPECT_EQ(DataType::enumNewDataEvent::CMESSAGE, 7);
  EXPECT_EQ(DataType::enumIPMode::DIAG, 2);
}

TEST(RecordBuilder, CarouselAndConfigurationTables) {
  QByteArray carousel;
  for (int part = 0; part < 3; ++part) {
    // Three runs of twelve two-digit hex values: controls 0 to 11, reagent numbers 100 to 111 and
    // lots 200 to 211.
    for (int k = 0; k < 12; ++k) carousel += hex(part * 100 + k, 2);
  }
  const typeReagentCarousel c = RecordBuilder::reagentCarousel(QString::fromLatin1(carousel));
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(c.nReagentControl[k], k);
    EXPECT_EQ(c.nReagentNumber[k], 100 + k);
    EXPECT_EQ(c.nReagentLot[k], 200 + k);
  }

  QByteArray config;
  // The first 64-entry table is the high byte of each step and the second table the low byte, read
  // unsigned. Step 1 is 0x7F * 256 + 0xFF = 32767, and step 3 is 0xFFFF = 65535.
  for (int j = 0; j < 64; ++j) config += hex(j == 1 ? 0x7F : j == 2 ? 0x80 : j == 3 ? 0xFF : 0, 2);
  for (int j = 0; j < 64; ++j) config += hex(j == 0 ? 5 : 0xFF, 2);
  // The third table goes straight into nExtra, here giving nExtra[j] = j.
  for (int j = 0; j < 64; ++j) config += hex(j, 2);
  const typeConfigData table = RecordBuilder::configData(QString::fromLatin1(config));
  EXPECT_EQ(table.nSteps[0], 5);
  EXPECT_EQ(table.nSteps[1], 32767);
  EXPECT_EQ(table.nSteps[2], 0x80FF);  // high byte 0x80 and more is read, not refused
  EXPECT_EQ(table.nSteps[3], 65535);
  EXPECT_EQ(table.nExtra[63], 63);
}

TEST(RecordBuilder, RecordsCanBeReadByFieldNameFromTheVariant) {
  // Count 77 at position 117 is lPreCount, and count 9 at position 71 is the twelfth PMT count.
  // The list property converts to a QVariantList.
  const QVariant data = QVariant::fromValue(RecordBuilder::testResults(bodyOf(StatusBody(1).count(117, 77).count(71, 9))));
  const QMetaObject* meta = data.metaType().metaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->property(meta->indexOfProperty("lPreCount")).readOnGadget(data.constData()).toInt(), 77);
  const QVariant counts = meta->property(meta->indexOfProperty("lPMTCount")).readOnGadget(data.constData());
  ASSERT_TRUE(counts.canConvert<QVariantList>());
  EXPECT_EQ(counts.value<QVariantList>().at(11).toInt(), 9);

  // Byte 85 is the second field, nAssayNumber, of the first load chain entry.
  const QVariant screen = QVariant::fromValue(RecordBuilder::screenData(bodyOf(StatusBody(1).byte(85, 42))));
  const QMetaObject* screenMeta = screen.metaType().metaObject();
  const QVariant chain = screenMeta->property(screenMeta->indexOfProperty("udtLoadChain")).readOnGadget(screen.constData());
  EXPECT_EQ(chain.value<QList<typeLoadTube>>().at(0).nAssayNumber, 42);
}
