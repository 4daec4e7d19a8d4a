#pragma once
// Writes kit labels the way the label printer does: fields at their bit positions (numbered from 1,
// most significant bit first), the kind in bits 7-9, the weighted check in bits 1-6, then five bits
// per character. Built from the label layout alone, so decoding its labels checks the decoder
// against the layout rather than against itself.
#include <QString>
#include <vector>

namespace reagentry::testing {

struct LabelField {
  int firstBit;
  int width;
  int value;
};

class LabelEncoder {
 public:
  static QString bits(int kind, const std::vector<LabelField>& fields, int characters) {
    QString text(characters * 5, QLatin1Char('0'));
    auto put = [&](const LabelField& field) {
      for (int i = 0; i < field.width; ++i)
        if ((field.value >> (field.width - 1 - i)) & 1) text[field.firstBit - 1 + i] = QLatin1Char('1');
    };
    put({7, 3, kind});
    for (const LabelField& field : fields) put(field);
    int sum = 0;
    for (int position = 7; position <= text.size(); ++position)
      if (text[position - 1] == QLatin1Char('1')) sum += (position - 6) + (1 << ((position - 6) % 4));
    put({1, 6, sum % 64});
    return text;
  }

  static QString label(int kind, const std::vector<LabelField>& fields, int characters) {
    const QString text = bits(kind, fields, characters);
    QString result;
    for (int i = 0; i < characters; ++i) result += character(text.mid(i * 5, 5).toInt(nullptr, 2));
    return result;
  }

  static QChar character(int value) {
    if (value <= 13) return QChar(u'A' + value);
    if (value == 14) return QLatin1Char('P');
    if (value <= 23) return QChar(u'C' + value);
    return QChar(value + 26);
  }
};

}  // namespace reagentry::testing
