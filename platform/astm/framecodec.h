#pragma once
// Frames of the low-level protocol: STX, frame number, text, ETB or ETX, two checksum digits, CR,
// LF. The checksum is the sum of the bytes from the frame number through ETB or ETX, modulo 256,
// written as two upper-case hexadecimal digits. A frame's text holds at most 240 characters, so a
// whole frame at most 247 bytes; a longer record goes in several frames, each but the last ended by
// ETB.
#include "platform/astm/controlcharacters.h"

#include <QByteArray>
#include <QList>

namespace platform::astm {

class FrameCodec {
 public:
  static constexpr int kMaxFrameText = 240;
  // STX, frame number, text, ETB or ETX, two checksum digits, CR, LF.
  static constexpr int kMaxFrameBytes = kMaxFrameText + 7;

  enum class Fault { None, TooShort, TooLong, NoFrameNumber, BadEnd, BadChecksum, RestrictedCharacter, BadTrailer };

  struct Parsed {
    Fault fault = Fault::None;
    int number = -1;
    QByteArray text;
    bool last = false;  // ETX: the end of a record (or of the message's text)
  };

  explicit FrameCodec(ControlCharacters cc = {}) : m_cc(cc) {}

  QByteArray frame(int frameNumber, const QByteArray& text, bool last) const;
  // The two checksum digits over `covered` (frame number through ETB or ETX).
  static QByteArray checksum(const QByteArray& covered);
  // A record's text (ending with CR) cut into frame texts of at most kMaxFrameText characters.
  static QList<QByteArray> splitText(const QByteArray& text);
  // Characters that may not appear in a frame's text: the link's own control characters and the
  // other device controls the standard reserves. CR is the record separator and allowed.
  bool isRestricted(char c) const;
  // `bytes` runs from STX through LF.
  Parsed parse(const QByteArray& bytes) const;
  static const char* faultText(Fault fault);

 private:
  ControlCharacters m_cc;
};

}  // namespace platform::astm
