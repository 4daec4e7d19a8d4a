#pragma once
// Records after the standard's record format: record dictionaries to record texts and back.
//
// An item is the text of its field. Writing escapes every character of it that equals one of the
// message's delimiters (F field, S component, R repeat, E escape: with the standard delimiters
// "a|b^c\d&e" goes as "a&F&b&S&c&R&d&E&e") and control characters, which a frame may not carry,
// as X with their hexadecimal code ("&X0D&"). Reading does the reverse: F, S, R, E and X sequences
// become the characters they stand for, a bare component or repeat delimiter reads as "^" or "\",
// and highlighting sequences are dropped.
//
// A few items are built of components on purpose (componentedKey): the sender's address of the
// header, the range ids of a query, an order's specimen descriptor. Those are held in one notation
// whatever the message's delimiters: "^" separates components, "\" repeats, and a component's own
// text carries "|", "^", "\" and "&" as "&F&", "&S&", "&R&" and "&E&" (joinComponents builds such
// an item, componentsOf takes it apart). Writing puts the message's delimiters between the
// components and escapes each component's text as above; reading gives the same notation back.
// The fields the codec itself builds of components (an order's test id with its dilution, a
// result's ranges, the specimen type) split and join at the message's own component delimiter,
// each component escaped on its own.
//
// Where keys go:
//   header, patient, query, terminator, comment: field = key + 1.
//   order: keys 0-4 field key + 1; keys 6-16 field = key; keys 18-32 field = key - 1.
//     ORDER_DILUTION (5) is the fifth component of the universal test id (field 5), after the
//     four the standard defines: "TSH^^^^2", ORDER_TEST_ID being the first one's text. Reading
//     takes components 1-4 (trailing empty ones dropped) as ORDER_TEST_ID and the fifth as
//     ORDER_DILUTION.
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
#include "platform/astm/characterset.h"
#include "platform/astm/delimiters.h"
#include "platform/astm/recorddictionary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::astm {

class RecordCodec {
 public:
  // One text, every delimiter of d in it escaped, and back.
  static QString encodeItem(const QString& item, const Delimiters& d);
  static QString decodeField(const QString& field, const Delimiters& d);
  // An item of components in the notation above, and back.
  static QString encodeComponents(const QString& item, const Delimiters& d);
  static QString decodeComponents(const QString& field, const Delimiters& d);
  static QString joinComponents(const QStringList& components);
  static QStringList componentsOf(const QString& item);
  // Whether the key's item is built of components (see above).
  static bool componentedKey(char type, int32_t key);

  // The record's text without its CR. Raises AstmError::InvalidRecord on an item that is a record
  // or a key that is not a field position.
  // The text is written in the character set (characterset.h).
  static QByteArray encode(char type, const RecordDictionary& record, const Delimiters& d,
                           CharacterSet set = CharacterSet::Latin1);
  // A record dictionary of the text's record type; the header keeps its delimiter field as sent. The
  // text is read in the character set.
  static RecordPtr decode(const QByteArray& text, const Delimiters& d, CharacterSet set = CharacterSet::Latin1);

  // Field position (1-based) of a key of the record type, 0 for keys written elsewhere.
  static int fieldOfKey(char type, int32_t key);
  static int32_t keyOfField(char type, int field);
};

}  // namespace platform::astm
