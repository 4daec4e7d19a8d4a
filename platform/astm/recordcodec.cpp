/*
 * Converts between record dictionaries and record texts. encode maps each integer key to a field
 * position with fieldOfKey and escapes its text with encodeItem, or with encodeComponents for
 * componented keys. It builds the order's test id, specimen type and the result's ranges itself,
 * then joins the fields. decode splits at the field delimiter, unescapes with decodeField and maps
 * positions back with keyOfField. The component helpers translate between a message's delimiters
 * and the caret-and-backslash notation that componented items are held in, using a default
 * Delimiters for that notation.
 */
#include "platform/astm/recordcodec.h"

#include "platform/astm/astmerror.h"
#include "platform/astm/recordkeys.h"
#include "platform/astm/recordtype.h"

#include <map>

namespace platform::astm {

namespace {
const QString kSource = QStringLiteral("ASTMRecordManager");
const QString kTo = QStringLiteral(" to ");

// Puts the escape character on both sides of the code: with escape "&", "F" gives "&F&".
QString escaped(char escape, const QString& code) {
  return QChar::fromLatin1(escape) + code + QChar::fromLatin1(escape);
}

// The character code as X followed by at least two upper-case hex digits: a carriage return gives
// "X0D".
QString hexOf(QChar c) {
  return QStringLiteral("X%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
}

// Reads pairs of hex digits as characters, so "0D0A" gives CR and LF. An empty or odd-length text,
// or a pair that is not hex, sets *ok false, and the caller then discards the result.
QString fromHex(const QString& digits, bool* ok) {
  QString out;
  *ok = digits.size() % 2 == 0 && !digits.isEmpty();
  for (qsizetype i = 0; *ok && i < digits.size(); i += 2) {
    const uint v = digits.mid(i, 2).toUInt(ok, 16);
    out += QChar(v);
  }
  return out;
}

// "a to b", or "a" alone when b is empty, or "" when both are.
QString rangeText(const QString& low, const QString& high) {
  if (low.isEmpty() && high.isEmpty()) return QString();
  return low + kTo + high;
}

// Cuts at the first " to " and trims both halves: "3.5 to 5.0" gives "3.5" and "5.0". A text
// without " to " is taken whole as the low end.
std::pair<QString, QString> splitRange(const QString& text) {
  const qsizetype at = text.indexOf(kTo);
  if (at < 0) return {text.trimmed(), QString()};
  return {text.left(at).trimmed(), text.mid(at + kTo.size()).trimmed()};
}

// Drops only trailing empty components: "TSH","","","" joins as "TSH", while empty components in
// between stay.
QString withoutTrailingEmptyComponents(QStringList parts) {
  while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  return parts.join(QLatin1Char('^'));
}
}  // namespace

QString RecordCodec::encodeItem(const QString& item, const Delimiters& d) {
  QString out;
  out.reserve(item.size());
  for (const QChar qc : item) {
    const ushort u = qc.unicode();
    // Delimiters are tested before the control-character range, so a delimiter that is itself a
    // control character still gets its letter code.
    if (u == static_cast<uchar>(d.field)) {
      out += escaped(d.escape, QStringLiteral("F"));
    } else if (u == static_cast<uchar>(d.escape)) {
      out += escaped(d.escape, QStringLiteral("E"));
    } else if (u == static_cast<uchar>(d.component)) {
      out += escaped(d.escape, QStringLiteral("S"));
    } else if (u == static_cast<uchar>(d.repeat)) {
      out += escaped(d.escape, QStringLiteral("R"));
    } else if (u < 0x20 || u == 0x7F) {
      out += escaped(d.escape, hexOf(qc));
    } else if (u > 0xFF) {
      out += QLatin1Char('?');
    } else {
      out += qc;
    }
  }
  return out;
}

QString RecordCodec::decodeField(const QString& field, const Delimiters& d) {
  QString out;
  out.reserve(field.size());
  const QChar esc = QChar::fromLatin1(d.escape);
  for (qsizetype i = 0; i < field.size(); ++i) {
    const QChar c = field[i];
    if (c == esc) {
      // A closing escape can only lie after i, so close > i just means one was found.
      const qsizetype close = field.indexOf(esc, i + 1);
      if (close > i) {
        const QString code = field.mid(i + 1, close - i - 1);
        bool known = true;
        if (code == QLatin1String("F")) out += QChar::fromLatin1(d.field);
        else if (code == QLatin1String("S")) out += QChar::fromLatin1(d.component);
        else if (code == QLatin1String("R")) out += QChar::fromLatin1(d.repeat);
        else if (code == QLatin1String("E")) out += QChar::fromLatin1(d.escape);
        else if (code == QLatin1String("H") || code == QLatin1String("N")) { /* highlighting: no text */ }
        else if (code.startsWith(QLatin1Char('X'))) {
          bool ok = false;
          const QString chars = fromHex(code.mid(1), &ok);
          if (ok) out += chars;
          known = ok;
        } else {
          known = false;
        }
        // Only a recognised sequence skips ahead to its closing escape. After an unknown code or a
        // bad X sequence, the letters following the escape are read again as ordinary characters.
        if (known) {
          i = close;
          continue;
        }
      }
      out += c;  // an escape character that opens no sequence stands as it is
      continue;
    }
    // Raw repeat and component delimiters come out in the held notation as "\" and "^".
    if (c == QChar::fromLatin1(d.repeat)) out += QLatin1Char('\\');
    else if (c == QChar::fromLatin1(d.component)) out += QLatin1Char('^');
    else out += c;
  }
  return out;
}

QString RecordCodec::encodeComponents(const QString& item, const Delimiters& d) {
  const Delimiters standard;
  QString out;
  qsizetype start = 0;
  // The loop runs one past the end so that the last component is flushed. Each component is
  // unescaped from the held notation and re-escaped for d, and each "^" or "\" becomes d's
  // component or repeat delimiter. With standard delimiters, "A&S&B^C" comes out unchanged.
  for (qsizetype i = 0; i <= item.size(); ++i) {
    if (i < item.size() && item[i] != QLatin1Char('^') && item[i] != QLatin1Char('\\')) continue;
    out += encodeItem(decodeField(item.mid(start, i - start), standard), d);
    if (i < item.size()) out += QChar::fromLatin1(item[i] == QLatin1Char('^') ? d.component : d.repeat);
    start = i + 1;
  }
  return out;
}

QString RecordCodec::decodeComponents(const QString& field, const Delimiters& d) {
  const Delimiters standard;
  const QChar component = QChar::fromLatin1(d.component);
  const QChar repeat = QChar::fromLatin1(d.repeat);
  QString out;
  qsizetype start = 0;
  // Mirrors encodeComponents: splits at d's component and repeat delimiters, unescapes each part
  // with d and re-escapes it in the held notation.
  for (qsizetype i = 0; i <= field.size(); ++i) {
    if (i < field.size() && field[i] != component && field[i] != repeat) continue;
    out += encodeItem(decodeField(field.mid(start, i - start), d), standard);
    if (i < field.size()) out += field[i] == component ? QLatin1Char('^') : QLatin1Char('\\');
    start = i + 1;
  }
  return out;
}

QString RecordCodec::joinComponents(const QStringList& components) {
  const Delimiters standard;
  QStringList escapedParts;
  // Each component is escaped before joining, so a "^" inside one travels as "&S&", and
  // componentsOf splits only at the joins.
  for (const QString& c : components) escapedParts << encodeItem(c, standard);
  return escapedParts.join(QLatin1Char('^'));
}

QStringList RecordCodec::componentsOf(const QString& item) {
  const Delimiters standard;
  QStringList out;
  // Splits only at "^"; a "\" stays inside its component.
  for (const QString& part : item.split(QLatin1Char('^'))) out << decodeField(part, standard);
  return out;
}

bool RecordCodec::componentedKey(char type, int32_t key) {
  switch (type) {
    case 'H': return key == HEADER_SENDER_ADDRESS;
    case 'Q': return key == QUERY_START_RANGE_ID || key == QUERY_END_RANGE_ID;
    case 'O': return key == ORDER_SPECIMEN_DESCRIPTOR;
    default: return false;
  }
}

int RecordCodec::fieldOfKey(char type, int32_t key) {
  // A negative key has no field.
  if (key < 0) return 0;
  switch (type) {
    case 'O':
      // Keys 0-4 shift up by one. ORDER_DILUTION and ORDER_SPECIMEN_TYPE get no field of their
      // own, since encode writes them into fields 5 and 16. Keys up to 16 keep their number and
      // later ones move down one, so key 20 goes to field 19.
      if (key <= 4) return key + 1;
      if (key == ORDER_DILUTION || key == ORDER_SPECIMEN_TYPE) return 0;
      if (key <= 16) return key;
      return key - 1;
    case 'R':
      if (key <= 4) return key + 1;
      // Keys 5-8 and RESULT_RECORD_KEY give 0, so encode skips them; key 9 goes to field 7.
      if (key <= 8 || key == RESULT_RECORD_KEY) return 0;
      return key - 2;
    default: return key + 1;
  }
}

int32_t RecordCodec::keyOfField(char type, int field) {
  switch (type) {
    // Inverse of fieldOfKey: order field 17 reads as key 18 and result field 7 as key 9. Result
    // field 6 yields only RESULT_RANGE_LOW, and decode handles that field itself.
    case 'O':
      if (field <= 5) return field - 1;
      if (field <= 16) return field;
      return field + 1;
    case 'R':
      if (field <= 5) return field - 1;
      if (field == 6) return RESULT_RANGE_LOW;
      return field + 2;
    default: return field - 1;
  }
}

QByteArray RecordCodec::encode(char type, const RecordDictionary& record, const Delimiters& d, CharacterSet set) {
  // An ordered map, so fields come out by position whatever order the keys were added in.
  std::map<int, QString> fields;  // field position -> its text as written
  for (const auto& [key, item] : record) {
    if (!std::holds_alternative<int32_t>(key)) continue;  // child records travel on their own
    const int32_t k = std::get<int32_t>(key);
    // A nested record under an integer key raises InvalidRecord instead of being written as text.
    if (RecordDictionary::recordIn(item)) {
      throw AstmError::make(AstmError::InvalidRecord, kSource,
                            QStringLiteral("Field %1 of a %2 record holds a record").arg(k).arg(QLatin1Char(type)));
    }
    if (k < 0) {
      throw AstmError::make(AstmError::InvalidRecord, kSource,
                            QStringLiteral("Key %1 of a %2 record is no field").arg(k).arg(QLatin1Char(type)));
    }
    const int f = fieldOfKey(type, k);
    if (f <= 0) continue;
    const QString text = RecordDictionary::itemText(item);
    fields[f] = componentedKey(type, k) ? encodeComponents(text, d) : encodeItem(text, d);
  }
  const QChar component = QChar::fromLatin1(d.component);
  if (type == 'O') {
    const QString dilution = record.fieldText(ORDER_DILUTION);
    // A dilution replaces field 5 with the test id, four component delimiters and the dilution.
    // Without one, field 5 keeps the ORDER_TEST_ID item placed by the loop.
    if (!dilution.isEmpty()) {
      const QString testId = encodeItem(record.fieldText(ORDER_TEST_ID), d);
      fields[5] = testId + QString(4, component) + encodeItem(dilution, d);
    }
    if (record.fieldText(ORDER_SPECIMEN_DESCRIPTOR).isEmpty() && record.hasField(ORDER_SPECIMEN_TYPE))
      fields[16] = encodeItem(record.fieldText(ORDER_SPECIMEN_TYPE), d);
  } else if (type == 'R') {
    const QString normal = encodeItem(rangeText(record.fieldText(RESULT_RANGE_LOW), record.fieldText(RESULT_RANGE_HIGH)), d);
    const QString assay =
        encodeItem(rangeText(record.fieldText(RESULT_RANGE_MINIMUM), record.fieldText(RESULT_RANGE_MAXIMUM)), d);
    // Without a minimum or maximum, only the normal range is written, with no component delimiter
    // after it.
    const QString ranges = assay.isEmpty() ? normal : normal + component + assay;
    if (!ranges.isEmpty()) fields[6] = ranges;
  }
  // Set after the loop, so the type letter (and the delimiter definition for a header) override
  // whatever keys 0 and 1 were mapped to.
  fields[1] = QString(QLatin1Char(type));
  if (type == 'H') fields[2] = d.definition();  // the delimiters themselves, never escaped
  // Trailing empty fields are cut. With field 1 "P", field 2 "1" and an empty field 5, last is 2
  // and the text is "P|1". Gaps below last are written as empty fields.
  int last = 1;
  for (const auto& [f, text] : fields)
    if (!text.isEmpty()) last = f;
  QString text;
  for (int f = 1; f <= last; ++f) {
    if (f > 1) text += QChar::fromLatin1(d.field);
    const auto it = fields.find(f);
    if (it != fields.end()) text += it->second;
  }
  return CharacterSets::encode(text, set);
}

RecordPtr RecordCodec::decode(const QByteArray& text, const Delimiters& d, CharacterSet set) {
  // The whole text is converted from the character set before splitting, so the field delimiter is
  // matched as a character, not a byte.
  const QStringList fields = CharacterSets::decode(text, set).split(QChar::fromLatin1(d.field));
  auto record = RecordDictionary::create();
  const char type = recordTypeOf(text);
  const QChar componentDelimiter = QChar::fromLatin1(d.component);
  // The components of a field the codec splits itself, each read on its own.
  auto components = [&](const QString& raw) {
    QStringList out;
    for (const QString& part : raw.split(componentDelimiter)) out << decodeField(part, d);
    return out;
  };
  // Key 0 is the type field, trimmed and upper-cased, while type itself comes from recordTypeOf on
  // the raw bytes.
  record->addField(0, fields.value(0).trimmed().toUpper());
  // f is the 1-based field position used by fieldOfKey and keyOfField.
  for (int f = 2; f <= fields.size(); ++f) {
    const QString raw = fields[f - 1];
    if (type == 'H' && f == 2) {
      record->addField(HEADER_DELIMITERS, raw);
      continue;
    }
    if (type == 'O' && f == 5) {
      // Split at the message's component delimiter and each part unescaped. The first four parts
      // are rejoined with "^" as ORDER_TEST_ID, and a non-empty fifth becomes ORDER_DILUTION, so
      // "TSH^^^^2" gives "TSH" and "2".
      const QStringList parts = components(raw);
      record->addField(ORDER_TEST_ID, withoutTrailingEmptyComponents(parts.mid(0, 4)));
      if (parts.size() > 4 && !parts[4].isEmpty()) record->addField(ORDER_DILUTION, parts[4]);
      continue;
    }
    if (type == 'O' && f == 16) {
      // The descriptor keeps every component in the held notation; its first component, unescaped,
      // is also stored as the specimen type.
      record->addField(ORDER_SPECIMEN_DESCRIPTOR, decodeComponents(raw, d));
      const QString specimenType = components(raw).value(0);
      if (!specimenType.isEmpty()) record->addField(ORDER_SPECIMEN_TYPE, specimenType);
      continue;
    }
    if (type == 'R' && f == 6) {
      const QStringList parts = components(raw);
      const auto [low, high] = splitRange(parts.value(0));
      const auto [minimum, maximum] = splitRange(parts.value(1));
      // All four range keys are set even when empty; a field without " to " yields only a low and
      // a minimum.
      record->addField(RESULT_RANGE_LOW, low);
      record->addField(RESULT_RANGE_MINIMUM, minimum);
      record->addField(RESULT_RANGE_HIGH, high);
      record->addField(RESULT_RANGE_MAXIMUM, maximum);
      continue;
    }
    const int32_t key = keyOfField(type, f);
    // When two fields lead to the same key, the first one read keeps it.
    if (!record->hasField(key))
      record->addField(key, componentedKey(type, key) ? decodeComponents(raw, d) : decodeField(raw, d));
  }
  return record;
}

}  // namespace platform::astm
