/*
 * Turns an error event's number into words by trying, in order: a fixed table of the proxy's and
 * the serial wrapper's numbers, the analyser's status-bit range, its reported status codes, the
 * parsers' framing failure, and then the runtime's own descriptions. The first match wins.
 */
#include "instrument/errortexts.h"

#include "instrument/iperror.h"
#include "platform/core/error.h"
#include "platform/serial/serialerror.h"

#include <map>

namespace instrument {

namespace {
using platform::serial::SerialError;

// This number sits in the fixed table, which is searched first, so it gets the download's wording
// rather than the runtime's generic text.
constexpr int32_t kFileNotFound = 53;

// The map is built once, on the first call, and returned by reference, so the two lookups in text
// compare iterators of the same map.
const std::map<int32_t, const char*>& fixedTexts() {
  static const std::map<int32_t, const char*> texts = {
      {IPError::StatusLatched, "analyser status byte 4 bit 6, set in two status messages in a row"},
      {IPError::LotExchangeFailed, "lot exchange: no usable lot message, or a wrong echo sent again"},
      {IPError::TemperaturesFrozen, "temperatures unchanged in seven status messages in a row; not published"},
      {IPError::MessageCheckFailed, "message checksum failed; a status message is asked for again"},
      {IPError::MessageLogged, "message logged (configuration table, or status message in diagnostic mode)"},
      {IPError::CarouselLogged, "reagent carousel received"},
      {IPError::LotMessageLogged, "lot message handed over, or its echo received"},
      {IPError::SequenceGap, "status messages missing; the first missing one is asked for"},
      {IPError::SequenceJump, "status numbering jumped; the message is dropped and its number taken"},
      {IPError::NumbersGivenUp,
       "status messages asked for three times and never sent are given up; the message after them is taken"},
      {IPError::LinkTestFailed, "no answer to the link test"},
      {IPError::DownloadNotReady, "the analyser did not get ready for the download"},
      {IPError::LineResendRequested, "the analyser asked for a program line again"},
      {IPError::LineRefused, "the analyser refused a program line three times"},
      {IPError::LineUnanswered, "the analyser did not answer a program line"},
      // The only file the proxy opens is a program file to download.
      {kFileNotFound, "file not found: the program file to download could not be opened"},
      {SerialError::OpenFailed, "the serial port could not be opened"},
      {SerialError::ReadFailed, "reading the line failed: the line was hung up or the device went away"},
      {SerialError::WriteFailed, "writing the line failed"},
      {SerialError::NotOpen, "the serial port is not open"},
      {SerialError::InputOverflow, "received text without a message end was dropped"},
      {SerialError::LineBack, "the serial line is back and was opened again"},
  };
  return texts;
}

// Six status bytes of eight bits each give the 48 offsets that read as a byte and a bit.
constexpr int kStatusBytes = 6;
}  // namespace

QString ErrorTexts::text(const platform::ErrorEventData& error) {
  const int32_t number = error.Number;
  if (const auto it = fixedTexts().find(number); it != fixedTexts().end()) return QString::fromLatin1(it->second);
  // The subtraction is widened to 64 bits so it cannot overflow for numbers far from the base.
  // Such numbers give an offset outside both status ranges.
  const int64_t offset = int64_t(number) - IPError::kStatusBitBase;
  if (offset >= 0 && offset < 8 * kStatusBytes) {
    // For example, kStatusBitBase + 35 gives offset 35, which reads as "byte 4 bit 3".
    return QStringLiteral("analyser status byte %1 bit %2 set").arg(offset / 8).arg(offset % 8);
  }
  // Codes 59 to 66 lie past the 48 bit offsets, so the two ranges never overlap. Offsets 48 to 58
  // match neither and fall through to the checks below.
  if (offset >= 59 && offset <= 66) return QStringLiteral("analyser status code %1").arg(offset);
  // The parsers' framing failure: the runtime's "invalid procedure call".
  if (number == platform::RuntimeError::InvalidProcedureCall && error.Source.contains(QLatin1String("Parse"))) {
    return QStringLiteral("message without its end (cut off, or its terminator lost)");
  }
  // Any other number from 1 to 65535 is described by the runtime. Zero, negative and larger
  // numbers end as unknown.
  if (number > 0 && number < 65536) return platform::runtimeErrorDescription(number);
  return QStringLiteral("unknown error number");
}

}  // namespace instrument
