#pragma once
// Turns condition and statement text written in the callers' dialect into the engine's dialect, in one
// place, so that callers and stored texts keep their familiar form:
//   #2024-03-01 14:05:00#, #2024-03-01#, #3/1/2024 2:05:00 PM#, #14:05:00#  -> the day count (REAL)
//   True, Yes / False, No (as whole words, outside quotes and names)         -> -1 / 0
//   DISTINCTROW                                                             -> dropped
//   [bracketed name]                                                        -> "bracketed name"
//   "double-quoted text" (a text, as in the callers' dialect)                    -> 'double-quoted text'
//   a & b (text concatenation, below arithmetic, above comparison)          -> (a) || (b)
// Quoted texts ('...', "...", `...`) and comments are kept as data, so a quoted True or # is data.
#include <QString>

namespace platform::db {

class SqlTranslator {
 public:
  // A date literal that cannot be read raises the engine error "Syntax error in date ...".
  static QString translate(const QString& oldDialect);
  // How many texts and their translations each thread keeps.
  static constexpr qsizetype kTranslationsKept = 256;
  // The day count of the text between two # marks; nothing when it is no date the dialect knows.
  static bool parseDateLiteral(const QString& body, double* dayCount);

 private:
  static QString translateText(const QString& oldDialect);
};

}  // namespace platform::db
