#include "platform/astm/recordcodec.h"

#include "platform/astm/astmerror.h"
#include "platform/astm/recordkeys.h"
#include "platform/astm/recordtype.h"

#include <map>

namespace platform::astm {

namespace {
const QString kSource = QStringLiteral("ASTMRecordManager");
const QString kTo = QStringLiteral(" to ");

QString escaped(char escape, const QString& code) {
  return QChar::fromLatin1(escape) + code + QChar::fromLatin1(escape);
}

QString hexOf(QChar c) {
  return QStringLiteral("X%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
}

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

std::pair<QString, QString> splitRange(const QString& text) {
  const qsizetype at = text.indexOf(kTo);
  if (at < 0) return {text.trimmed(), QString()};
  return {text.left(at).trimmed(), text.mid(at + kTo.size()).trimmed()};
}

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
    if (u == '^') {
      out += QChar::fromLatin1(d.component);
    } else if (u == '\\') {
      out += QChar::fromLatin1(d.repeat);
    } else if (u == static_cast<uchar>(d.field)) {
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
        if (known) {
          i = close;
          continue;
        }
      }
      out += c;  // an escape character that opens no sequence stands as it is
      continue;
    }
    if (c == QChar::fromLatin1(d.repeat)) out += QLatin1Char('\\');
    else if (c == QChar::fromLatin1(d.component)) out += QLatin1Char('^');
    else out += c;
  }
  return out;
}

int RecordCodec::fieldOfKey(char type, int32_t key) {
  if (key < 0) return 0;
  switch (type) {
    case 'O':
      if (key <= 4) return key + 1;
      if (key == ORDER_DILUTION || key == ORDER_SPECIMEN_TYPE) return 0;
      if (key <= 16) return key;
      return key - 1;
    case 'R':
      if (key <= 4) return key + 1;
      if (key <= 8 || key == RESULT_RECORD_KEY) return 0;
      return key - 2;
    default: return key + 1;
  }
}

int32_t RecordCodec::keyOfField(char type, int field) {
  switch (type) {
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

QByteArray RecordCodec::encode(char type, const RecordDictionary& record, const Delimiters& d) {
  std::map<int, QString> fields;  // field position -> item in the common notation
  for (const auto& [key, item] : record) {
    if (!std::holds_alternative<int32_t>(key)) continue;  // child records travel on their own
    const int32_t k = std::get<int32_t>(key);
    if (RecordDictionary::recordIn(item)) {
      throw AstmError::make(AstmError::InvalidRecord, kSource,
                            QStringLiteral("Field %1 of a %2 record holds a record").arg(k).arg(QLatin1Char(type)));
    }
    if (k < 0) {
      throw AstmError::make(AstmError::InvalidRecord, kSource,
                            QStringLiteral("Key %1 of a %2 record is no field").arg(k).arg(QLatin1Char(type)));
    }
    const int f = fieldOfKey(type, k);
    if (f > 0) fields[f] = RecordDictionary::itemText(item);
  }
  if (type == 'O') {
    const QString dilution = record.fieldText(ORDER_DILUTION);
    if (!dilution.isEmpty()) {
      QStringList parts = record.fieldText(ORDER_TEST_ID).split(QLatin1Char('^'));
      while (parts.size() < 4) parts << QString();
      parts = parts.mid(0, 4);
      parts << dilution;
      fields[5] = parts.join(QLatin1Char('^'));
    }
    if (record.fieldText(ORDER_SPECIMEN_DESCRIPTOR).isEmpty() && record.hasField(ORDER_SPECIMEN_TYPE))
      fields[16] = record.fieldText(ORDER_SPECIMEN_TYPE);
  } else if (type == 'R') {
    const QString normal = rangeText(record.fieldText(RESULT_RANGE_LOW), record.fieldText(RESULT_RANGE_HIGH));
    const QString assay = rangeText(record.fieldText(RESULT_RANGE_MINIMUM), record.fieldText(RESULT_RANGE_MAXIMUM));
    const QString ranges = assay.isEmpty() ? normal : normal + QLatin1Char('^') + assay;
    if (!ranges.isEmpty()) fields[6] = ranges;
  }
  fields[1] = QString(QLatin1Char(type));
  if (type == 'H') fields[2] = d.definition();
  int last = 1;
  for (const auto& [f, item] : fields)
    if (!item.isEmpty()) last = f;
  QString text;
  for (int f = 1; f <= last; ++f) {
    if (f > 1) text += QChar::fromLatin1(d.field);
    const auto it = fields.find(f);
    if (it == fields.end()) continue;
    if (f == 1) text += it->second;
    else if (type == 'H' && f == 2) text += d.definition();  // the delimiters themselves, never escaped
    else text += encodeItem(it->second, d);
  }
  return text.toLatin1();
}

RecordPtr RecordCodec::decode(const QByteArray& text, const Delimiters& d) {
  const QStringList fields = QString::fromLatin1(text).split(QChar::fromLatin1(d.field));
  auto record = RecordDictionary::create();
  const char type = recordTypeOf(text);
  record->addField(0, fields.value(0).trimmed().toUpper());
  for (int f = 2; f <= fields.size(); ++f) {
    const QString raw = fields[f - 1];
    if (type == 'H' && f == 2) {
      record->addField(HEADER_DELIMITERS, raw);
      continue;
    }
    const QString item = decodeField(raw, d);
    if (type == 'O' && f == 5) {
      QStringList parts = item.split(QLatin1Char('^'));
      record->addField(ORDER_TEST_ID, withoutTrailingEmptyComponents(parts.mid(0, 4)));
      if (parts.size() > 4 && !parts[4].isEmpty()) record->addField(ORDER_DILUTION, parts[4]);
      continue;
    }
    if (type == 'O' && f == 16) {
      record->addField(ORDER_SPECIMEN_DESCRIPTOR, item);
      const QString specimenType = item.section(QLatin1Char('^'), 0, 0);
      if (!specimenType.isEmpty()) record->addField(ORDER_SPECIMEN_TYPE, specimenType);
      continue;
    }
    if (type == 'R' && f == 6) {
      const auto [low, high] = splitRange(item.section(QLatin1Char('^'), 0, 0));
      const auto [minimum, maximum] = splitRange(item.section(QLatin1Char('^'), 1, 1));
      record->addField(RESULT_RANGE_LOW, low);
      record->addField(RESULT_RANGE_MINIMUM, minimum);
      record->addField(RESULT_RANGE_HIGH, high);
      record->addField(RESULT_RANGE_MAXIMUM, maximum);
      continue;
    }
    const int32_t key = keyOfField(type, f);
    if (!record->hasField(key)) record->addField(key, item);
  }
  return record;
}

}  // namespace platform::astm
