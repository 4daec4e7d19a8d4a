#pragma once
// Notes of file access (a file of the lab's data narrowed, a group that cannot be given files) as
// rows of the event log: number 70 ("Permission denied"), a warning, the note in the additional
// text. Without an event log database the note goes to the application event log.
#include <QString>
#include <cstdint>

namespace strongbox {

class EventLogNotices {
 public:
  static constexpr int32_t kNumber = 70;   // "Permission denied"
  static constexpr int16_t kSeverity = 1;  // a warning
  static constexpr const char* kSource = "FileAccess";

  // Routes the notes of platform::FileAccess into the event log named by PATHS/PATH_TO_ERRORSDB (read at
  // each note, so a program that moves its settings store later is followed).
  static void install();
  // Routes them into the event log `eventLog` alone, whatever the store names meanwhile: a host writes
  // only its own data folder's, also while a copied folder's store still names the original's.
  static void installAt(const QString& eventLog);
  // Writes one note; answers whether it reached the event log database.
  static bool write(const QString& text);
  // Writes one row of any number into that event log, dated now and signed with the program's name;
  // answers whether it got there.
  static bool writeRow(int32_t number, int16_t severity, const QString& source, const QString& text);
  // The same into the event log `eventLog`.
  static bool writeRowTo(const QString& eventLog, int32_t number, int16_t severity, const QString& source,
                         const QString& text);
};

}  // namespace strongbox
