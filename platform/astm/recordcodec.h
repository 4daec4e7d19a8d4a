#pragma once
// Records after the standard's record format: record dictionaries to record texts and back.
//
// Items are written in one notation whatever the message's delimiters: "^" separates components
// and "\" repeats. Writing puts the message's own component and repeat delimiters in their place
// and escapes any other character equal to one of the message's delimiters (F field, S component,
// R repeat, E escape: "a|b" goes as "a&F&b") and control characters, which a frame may not carry,
// as X with their hexadecimal code ("&X0D&"). Reading does the reverse: the sender's component
// and repeat delimiters become "^" and "\", and F, S, R, E and X sequences become the characters
// they stand for (with the standard delimiters an escaped "^" then reads like a component
// delimiter); highlighting sequences are dropped.
//
// Where keys go:
//   header, patient, query, terminator, comment: field = key + 1.
//   order: keys 0-4 field key + 1; keys 6-16 field = key; keys 18-32 field = key - 1.
//     ORDER_DILUTION (5) is the fifth component of the universal test id (field 5), after the
//     four the standard defines: "TSH^^^^2". Reading takes components 1-4 (trailing empty ones
//     dropped) as ORDER_TEST_ID and the fifth as ORDER_DILUTION.
//     ORDER_SPECIMEN_TYPE (17) is the first component of the specimen descriptor (field 16), as
//     the standard defines that field: written there when ORDER_SPECIMEN_DESCRIPTOR is not given,
//     read from there whenever the field is not empty.
//   result: keys 0-4 field key + 1; keys 9-16 field key - 2. The reference ranges (field 6) carry
//     RESULT_RANGE_LOW "to" RESULT_RANGE_HIGH, then as second component RESULT_RANGE_MINIMUM "to"
//     RESULT_RANGE_MAXIMUM: "3.5 to 5.0^0.1 to 100". RESULT_RECORD_KEY (17) is not written: it
//     is the caller's name for the record, used in the send status.
// Trailing empty fields are not written. Record types and sequence numbers are the writer's.
// A received record's type is read as recordtype.h reads it ("o" is an order); key 0 holds it in
// upper case.
#include "platform/astm/delimiters.h"
#include "platform/astm/recorddictionary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::astm {

class RecordCodec {
 public:
  static QString encodeItem(const QString& item, const Delimiters& d);
  static QString decodeField(const QString& field, const Delimiters& d);

  // The record's text without its CR. Raises AstmError::InvalidRecord on an item that is a record
  // or a key that is not a field position.
  static QByteArray encode(char type, const RecordDictionary& record, const Delimiters& d);
  // A record dictionary of the text's record type; the header keeps its delimiter field as sent.
  static RecordPtr decode(const QByteArray& text, const Delimiters& d);

  // Field position (1-based) of a key of the record type, 0 for keys written elsewhere.
  static int fieldOfKey(char type, int32_t key);
  static int32_t keyOfField(char type, int field);
};

}  // namespace platform::astm
