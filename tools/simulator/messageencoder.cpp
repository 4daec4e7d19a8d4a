#include "tools/simulator/messageencoder.h"

namespace analysersim {

namespace {
// A body laid out by 1-based position.
class Body {
 public:
  explicit Body(int length) : m_digits(length, '0') {}
  void put(int position, int value, int digits) { m_digits.replace(position - 1, digits, MessageEncoder::hex(value, digits)); }
  const QByteArray& digits() const { return m_digits; }

 private:
  QByteArray m_digits;
};

constexpr int kStatusLength = 230;
}  // namespace

QByteArray MessageEncoder::hex(int value, int digits) {
  const uint32_t mask = (1u << (4 * digits)) - 1;
  return QByteArray::number(static_cast<uint32_t>(value) & mask, 16).toUpper().rightJustified(digits, '0');
}

QByteArray MessageEncoder::withChecksum(const QByteArray& digits, int checkedFrom) {
  int sum = 0;
  for (int i = checkedFrom - 1; i + 1 < digits.size(); i += 2) sum += digits.mid(i, 2).toInt(nullptr, 16);
  return digits + hex((256 - sum % 256) % 256, 2);
}

QByteArray MessageEncoder::statusMessage(int sequence, const StatusContent& c, const std::array<int, 8>& temperatures) {
  Body b(kStatusLength);
  b.put(3, sequence, 2);
  for (int k = 0; k < 12; ++k) b.put(5 + 6 * k, c.pmtCounts[k], 6);
  b.put(77, ((c.sampleSequence & 0x3F) << 10) | (c.sampleNumber & 0x3FF), 4);
  b.put(81, c.assayNumber, 2);
  for (int k = 0; k < 8; ++k) {
    const int position = k < 2 ? 83 + 6 * k : 167 + 6 * (k - 2);
    b.put(position, c.loadChain[k].tubeCode, 2);
    b.put(position + 2, c.loadChain[k].assayNumber, 2);
    b.put(position + 4, c.loadChain[k].assayLot, 2);
  }
  b.put(95, c.reagentLocation, 2);
  b.put(97, c.controlByte, 2);
  b.put(99, c.assayLot, 2);
  b.put(101, c.reagentLevel, 4);
  b.put(105, c.reagentLot, 2);
  b.put(111, c.darkCount, 6);
  b.put(117, c.preCount, 6);
  for (int i = 0; i < 8; ++i) b.put(123 + 4 * i, temperatures[i], 4);
  for (int i = 0; i < 6; ++i) b.put(155 + 2 * i, c.statusBytes[i], 2);
  b.put(205, c.reagentRemoval, 2);
  b.put(211, c.statusCode, 2);
  b.put(213, c.lumControl, 2);
  b.put(215, c.testControl, 2);
  b.put(217, c.sampleSeqOnScreen, 2);
  b.put(219, c.sampleSequence >> 6, 2);
  b.put(225, c.killedSampleWord, 4);
  b.put(229, c.killedAssayNumber, 2);
  QByteArray digits = b.digits();
  digits.replace(0, 2, "CD");
  return QByteArray("s") + withChecksum(digits, 3) + kTerminator;
}

QByteArray MessageEncoder::carouselMessage(const CarouselContent& c) {
  QByteArray body;
  for (const auto* part : {&c.control, &c.reagentNumber, &c.reagentLot}) {
    for (const int value : *part) body += hex(value, 2);
  }
  return QByteArray("r") + body + kTerminator;
}

QByteArray MessageEncoder::configMessage(const ConfigContent& c) {
  QByteArray body;
  for (const int step : c.steps) body += hex(step >> 8, 2);
  for (const int step : c.steps) body += hex(step, 2);
  for (const int extra : c.extra) body += hex(extra, 2);
  return QByteArray("c") + withChecksum(body, 1) + kTerminator;
}

QByteArray MessageEncoder::withBadChecksum(const QByteArray& message) {
  QByteArray spoiled = message;
  const qsizetype last = spoiled.size() - 2;  // last checksum digit, before the terminator
  spoiled[last] = spoiled.at(last) == '0' ? '1' : '0';
  return spoiled;
}

QByteArray MessageEncoder::withShortBody(const QByteArray& statusMessage, int digits) {
  const QByteArray body = statusMessage.mid(1, digits - 2);  // after the "s"
  return QByteArray("s") + withChecksum(body, 3) + kTerminator;
}

}  // namespace analysersim
