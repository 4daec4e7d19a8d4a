#pragma once
// A record's type is its first character. Senders differ in the case they write it in ("O" or "o"),
// so the type is read without regard to case, and read here only: which part of a message a record
// is, which keys its fields go under and whether it carries the password must all see one type.
#include <QByteArrayView>

namespace platform::astm {

// Blanks a record may begin with (senders that end a record with CR LF leave the LF before the next).
inline bool isRecordBlank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// The upper-case type letter of a record text, its leading blanks passed over; 0 for a blank text.
inline char recordTypeOf(QByteArrayView text) {
  for (const char c : text) {
    if (isRecordBlank(c)) continue;
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 0;
}

}  // namespace platform::astm
