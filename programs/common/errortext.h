#pragma once
// An error as a person reads it, the same in every program's windows and terminal lines: the
// description as a sentence and the number to quote when asking for help. The call trail (source) is
// for the event log and developers, never for the person at the screen.
//
// The fatal messages whose wording the programs' own descriptions fix keep their forms here too, so
// that no window builds an error text by hand.
#include <QString>
#include <cstdint>

namespace platform {
class Error;
}

namespace common {

class ErrorText {
 public:
  // "The settings file /x cannot be read: it is a folder. (error 75)"
  static QString forPerson(const platform::Error& error);
  static QString forPerson(int32_t number, const QString& description);
  // A message about a file with the file named: "The disk is full. (/media/stick/ResultData.txt)".
  static QString namingFile(const QString& message, const QString& path);

  // The event log viewer's and the batch print program's fatal text: the description, CR LF, the number.
  static QString descriptionThenNumber(int32_t number, const QString& description);
  // The export program's fatal text: the source, CR LF, the number, ": " and the description.
  static QString sourceThenNumber(int32_t number, const QString& source, const QString& description);
};

}  // namespace common
