#pragma once
// The four delimiters of a message, as its header record defines them: the character after "H" is
// the field delimiter, the next three the repeat, component and escape delimiters ("H|\^&").
#include <QString>
#include <optional>

namespace platform::astm {

struct Delimiters {
  char field = '|';
  char repeat = '\\';
  char component = '^';
  char escape = '&';

  // Distinct, printable and neither letter nor digit.
  bool valid() const;
  // The three characters of the header's delimiter field ("\^&").
  QString definition() const;
  // From the header's delimiter item: three characters (repeat, component, escape), or four with
  // the field delimiter first. Empty gives the standard set.
  static std::optional<Delimiters> fromDefinition(const QString& item);
  // From the start of a received header record ("H|\^&|...").
  static std::optional<Delimiters> fromHeaderText(const QByteArray& headerText);
};

}  // namespace platform::astm
