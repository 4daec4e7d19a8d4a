#pragma once
// Writes the analyser's messages: upper-case hex digit pairs at their body positions, a checksum
// byte that makes the digit pairs add up to a multiple of 256, and the terminator (code 26).
#include "tools/simulator/analysercontent.h"

#include <QByteArray>

namespace analysersim {

class MessageEncoder {
 public:
  static constexpr char kTerminator = 26;

  // "sCD", the body (its sequence number at body positions 3 and 4), the terminator.
  static QByteArray statusMessage(int sequence, const StatusContent& content, const std::array<int, 8>& temperatures);
  static QByteArray carouselMessage(const CarouselContent& content);
  static QByteArray configMessage(const ConfigContent& content);
  // The same message with its checksum byte spoiled.
  static QByteArray withBadChecksum(const QByteArray& message);
  // The same status message ending after `digits` body digits, the last two a checksum byte that fits.
  static QByteArray withShortBody(const QByteArray& statusMessage, int digits);

  static QByteArray hex(int value, int digits);

 private:
  static QByteArray withChecksum(const QByteArray& digits, int checkedFrom);
};

}  // namespace analysersim
