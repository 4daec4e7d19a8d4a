/*
 * Builds and checks low-level frames. frame() wraps one text piece with its number, end mark,
 * checksum and CR LF, and splitText cuts a record into such pieces. parse undoes frame, checking
 * in order the start and length, trailer, number, end mark, checksum and restricted characters,
 * and reports the first fault it finds.
 */
#include "platform/astm/framecodec.h"

namespace platform::astm {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // lower case is read, never written
  return -1;
}
}  // namespace

QByteArray FrameCodec::checksum(const QByteArray& covered) {
  unsigned sum = 0;
  for (const char c : covered) sum += static_cast<unsigned char>(c);
  // Only the low byte counts: bytes summing to 0x1A3 give "A3".
  sum &= 0xFF;
  const char digits[2] = {kHexDigits[sum >> 4], kHexDigits[sum & 0xF]};
  return QByteArray(digits, 2);
}

QByteArray FrameCodec::frame(int frameNumber, const QByteArray& text, bool last) const {
  QByteArray covered;
  covered.reserve(text.size() + 2);
  // Frame numbers run modulo 8 as one ASCII digit, so frame 9 is written '1'.
  covered.append(static_cast<char>('0' + (frameNumber % 8)));
  covered.append(text);
  covered.append(last ? m_cc.etx : m_cc.etb);
  QByteArray out;
  out.reserve(covered.size() + 5);
  out.append(m_cc.stx).append(covered).append(checksum(covered)).append(m_cc.cr).append(m_cc.lf);
  return out;
}

QList<QByteArray> FrameCodec::splitText(const QByteArray& text) {
  QList<QByteArray> parts;
  for (qsizetype at = 0; at < text.size(); at += kMaxFrameText) parts.append(text.mid(at, kMaxFrameText));
  // An empty text still yields one empty piece, so an empty record still goes out as one frame.
  if (parts.isEmpty()) parts.append(QByteArray());
  return parts;
}

bool FrameCodec::isRestricted(char c) const {
  // CR is tested first because it separates records inside a frame's text and so never counts as
  // restricted.
  if (c == m_cc.cr) return false;
  if (c == m_cc.ack || c == m_cc.nak || c == m_cc.enq || c == m_cc.eot || c == m_cc.etx || c == m_cc.stx ||
      c == m_cc.lf || c == m_cc.etb)
    return true;
  switch (c) {
    case 1:                          // SOH
    case 16:                         // DLE
    case 17: case 18: case 19: case 20:  // DC1 to DC4
    case 22:                         // SYN
      return true;
    default: return false;
  }
}

FrameCodec::Parsed FrameCodec::parse(const QByteArray& bytes) const {
  Parsed p;
  // STX, number, end, two digits, CR, LF at the least.
  if (bytes.size() < 7 || bytes.front() != m_cc.stx) {
    p.fault = Fault::TooShort;
    return p;
  }
  if (bytes.size() > kMaxFrameBytes) {
    p.fault = Fault::TooLong;
    return p;
  }
  const qsizetype n = bytes.size();
  if (bytes[n - 2] != m_cc.cr || bytes[n - 1] != m_cc.lf) {
    p.fault = Fault::BadTrailer;
    return p;
  }
  const char number = bytes[1];
  if (number < '0' || number > '7') {
    p.fault = Fault::NoFrameNumber;
    return p;
  }
  // The end mark sits five bytes from the end, before two digits, CR and LF; in a 7-byte frame
  // bytes[2] is the end mark and the text is empty.
  const char end = bytes[n - 5];
  if (end != m_cc.etx && end != m_cc.etb) {
    p.fault = Fault::BadEnd;
    return p;
  }
  const int high = hexValue(bytes[n - 4]);
  const int low = hexValue(bytes[n - 3]);
  const QByteArray covered = bytes.mid(1, n - 5);
  // The received digits are compared upper-cased, so "a3" matches "A3"; hexValue rejects any
  // non-hex digit before the comparison.
  if (high < 0 || low < 0 || checksum(covered) != bytes.mid(n - 4, 2).toUpper()) {
    p.fault = Fault::BadChecksum;
    return p;
  }
  p.text = bytes.mid(2, n - 7);
  for (const char c : p.text) {
    if (isRestricted(c)) {
      p.fault = Fault::RestrictedCharacter;
      // A frame with a restricted character yields no text, only the fault.
      p.text.clear();
      return p;
    }
  }
  p.number = number - '0';
  p.last = end == m_cc.etx;
  return p;
}

static_assert(FrameCodec::kMaxFrameBytes == 247, "the fault text names the limit");

const char* FrameCodec::faultText(Fault fault) {
  switch (fault) {
    case Fault::None: return "none";
    case Fault::TooShort: return "frame too short";
    case Fault::TooLong: return "frame longer than 247 bytes";
    case Fault::NoFrameNumber: return "no frame number";
    case Fault::BadEnd: return "neither ETB nor ETX before the checksum";
    case Fault::BadChecksum: return "checksum wrong";
    case Fault::RestrictedCharacter: return "restricted character in the text";
    case Fault::BadTrailer: return "frame not ended by CR LF";
  }
  return "unknown";
}

}  // namespace platform::astm
