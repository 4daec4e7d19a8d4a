#pragma once
// Line bytes as a person reads them: control characters by name in angle brackets ("<STX>1H|\^&
// <CR><ETX>E5<CR><LF>"), other bytes as Latin-1. The log writes this form; tests write their
// transcripts in it and turn them back into bytes.
#include <QByteArray>
#include <QString>

namespace platform::astm {

class LinkText {
 public:
  static QString readable(const QByteArray& bytes);
  // The inverse: "<NAME>" of a known control character becomes its byte; everything else stands.
  static QByteArray bytes(const QString& readableText);
};

}  // namespace platform::astm
