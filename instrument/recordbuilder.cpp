/*
 * Decodes analyser message bodies into the public record types by reading hex fields at fixed
 * 1-based positions. Every builder goes through byteAt, wordAt or countAt, which take 2, 4 or 6
 * digits through HexText::field, and most values are narrowed to int16_t by i16. The status body
 * feeds four builders, and the carousel and configuration bodies feed one each.
 */
#include "instrument/recordbuilder.h"

#include "instrument/hextext.h"
#include "platform/core/variantconvert.h"

namespace instrument {

namespace {
int16_t i16(int value) { return static_cast<int16_t>(value); }

typeLoadTube loadTubeAt(const QString& body, int position) {
  typeLoadTube tube;
  // A tube takes three consecutive bytes, 6 digits: code, assay number, assay lot.
  tube.nTubeCode = i16(RecordBuilder::byteAt(body, position));
  tube.nAssayNumber = i16(RecordBuilder::byteAt(body, position + 2));
  tube.nAssayLot = i16(RecordBuilder::byteAt(body, position + 4));
  return tube;
}
}  // namespace

int RecordBuilder::byteAt(const QString& body, int position) { return HexText::field(body, position, 2); }
int RecordBuilder::wordAt(const QString& body, int position) { return HexText::field(body, position, 4); }
int RecordBuilder::countAt(const QString& body, int position) { return HexText::field(body, position, 6); }
int RecordBuilder::statusByte(const QString& body, int index) {
  // Status bytes lie two digits apart, so byte 5 starts at 165.
  return byteAt(body, kStatusBytePosition + 2 * index);
}

typeReagentVolume RecordBuilder::reagentVolume(const QString& body) {
  typeReagentVolume r;
  r.nReagentLevel = i16(wordAt(body, 101));
  r.nReagentLoc = i16(byteAt(body, 95));
  r.nReagentRemoval = i16(byteAt(body, 205));
  return r;
}

typeScreenData RecordBuilder::screenData(const QString& body) {
  typeScreenData r;
  r.nSampleSeqHi = i16(byteAt(body, 217));
  r.nControl_Byte = i16(byteAt(body, 97));
  r.nLum_Control = i16(byteAt(body, 213));
  // Bits 7 and 6 of status byte 5, and bit 0 set from bit 6 of status byte 3.
  r.nWhiteIndicator = i16((statusByte(body, 5) & 0xC0) + ((statusByte(body, 3) & 0x40) ? 1 : 0));
  for (int k = 0; k < kLoadChainPositions; ++k) {
    // The first two tubes sit at 83 and 89, and the rest from 167 on, so k = 3 reads 173.
    const int position = k < 2 ? 83 + 6 * k : 167 + 6 * (k - 2);
    r.udtLoadChain[k] = loadTubeAt(body, position);
  }
  r.nKilledSampleSeq = platform::VariantConvert::roundToInteger(wordAt(body, 225) / 4.0);
  r.nKilledAssayNumber = i16(byteAt(body, 229));
  return r;
}

typeTempData RecordBuilder::tempData(const QString& body) {
  typeTempData r;
  int16_t* const fields[] = {&r.nLumTemp, &r.nIncTemp,     &r.n35Temp,         &r.n39Temp,
                             &r.nReagentTemp, &r.nAmbTemp, &r.nInstrumentTemp, &r.nElectTemp};
  // Eight 4-digit words fill the 32-digit block from 123 back to back.
  for (int i = 0; i < 8; ++i) *fields[i] = i16(wordAt(body, kTemperatureBlockPosition + 4 * i));
  return r;
}

typeTestResults RecordBuilder::testResults(const QString& body) {
  typeTestResults r;
  const int sampleWord = wordAt(body, 77);
  r.nSampleNumber = i16(sampleWord & 0x3FF);
  // A byte of 2 at 219 and 0xA8 at 77 give 2*64 + 168/4 = 170.
  r.nSampleSequence = i16(byteAt(body, 219) * 64 + (byteAt(body, 77) & 0xFC) / 4);
  r.nControl = i16(byteAt(body, 215));
  r.nAssayNumber = i16(byteAt(body, 81));
  r.nReagentLot = i16(byteAt(body, 105));
  r.nAssayLot = i16(byteAt(body, 99));
  r.lDarkCount = countAt(body, 111);
  r.lPreCount = countAt(body, 117);
  for (int k = 0; k < kPMTCounts; ++k) r.lPMTCount[k] = countAt(body, 5 + 6 * k);
  return r;
}

typeReagentCarousel RecordBuilder::reagentCarousel(const QString& body) {
  typeReagentCarousel r;
  for (int k = 0; k < kCarouselPositions; ++k) {
    // Three tables of 2-digit fields, starting at 1, 25 and 49, hold control, number and lot for
    // each position.
    r.nReagentControl[k] = i16(byteAt(body, 2 * k + 1));
    r.nReagentNumber[k] = i16(byteAt(body, 2 * k + 25));
    r.nReagentLot[k] = i16(byteAt(body, 2 * k + 49));
  }
  return r;
}

typeConfigData RecordBuilder::configData(const QString& body) {
  typeConfigData r;
  for (int j = 0; j < kConfigSteps; ++j) {
    // The high byte comes from the table at 1 and the low byte from the table at 129, so 0x01 and
    // 0x2C give 300.
    r.nSteps[j] = byteAt(body, 2 * j + 1) * 256 + byteAt(body, 2 * j + 129);
    r.nExtra[j] = i16(byteAt(body, 2 * j + 257));
  }
  return r;
}

}  // namespace instrument
