#pragma once
// Who may read what the programs write: the owner, and the group named by the settings value
// DATA_GROUP of section PATHS (a lab's second account), never anyone else. Folders are made 0700 and
// files 0600, or 0750 and 0640 with the group; a folder of the group also carries the set-group-ID bit,
// so that what is made in it (the database engine's side files too) belongs to the group.
//
// Every program calls startProgram() first thing in main: it sets the process umask from the rule, so
// whatever the program creates is covered. Where a file is created or opened for writing, narrow()
// brings a file that was there before with wider access back to the rule, and says so once through
// the notice sink (the application event log unless a program routes notices elsewhere).
#include <QString>
#include <functional>
#include <optional>

namespace platform {

class FileAccess {
 public:
  static constexpr const char* kSection = "PATHS";
  static constexpr const char* kGroupKey = "DATA_GROUP";
  using NoticeSink = std::function<void(const QString& text)>;

  // Reads the group setting from the settings store in use and sets the process umask (077, or 027 with
  // a group). A group that does not exist or that this account cannot give files to is noted and
  // left out: files stay the owner's alone.
  static void startProgram();
  // The same, again: for a program that moved its settings store after it started (the host's data folder).
  static void useSettings();

  // The group that may read, when one is named and usable.
  static std::optional<unsigned> group();
  static unsigned fileMode();    // 0600, or 0640 with a group
  static unsigned folderMode();  // 0700, or 0750 with a group

  // What makeFolder does with a folder that was there already: bring it to the rule (a folder of the
  // lab's data), or leave its access as it is (a folder the lab named for others to use as well, such
  // as a shared print folder).
  enum class WhenThere { Narrow, Keep };
  // Makes the folder with its missing parents, each new one by the rule; the folder itself, when it was
  // there already, is narrowed or kept as `there` says (parents that were there are left alone). False
  // when it is not there afterwards.
  static bool makeFolder(const QString& path, WhenThere there = WhenThere::Narrow);
  // Whether the file was there before this program opened it, or was just made by it (in a program
  // that never started the rule, under a wider umask): only the first is worth a note.
  enum class Found { ThereBefore, JustMade };
  // Brings an existing file or folder to the rule: no access for others, the group's read access only
  // when a group is named, the folder's group bit. A missing path is left alone (true). A file found
  // with access beyond the rule is noted; one that cannot be changed is noted (once) and answers false.
  static bool narrow(const QString& path, Found found = Found::ThereBefore);
  // The same on an open descriptor (`path` names it in the notes).
  static bool narrow(int fd, const QString& path, Found found = Found::ThereBefore);
  // Gives `to` the access of `from` (a copy of it), without access for others; the group is `from`'s
  // where this account may give it, else the rule's.
  static void copyAccess(const QString& from, const QString& to);

  // Where notes go; an empty function restores the application event log.
  static void setNoticeSink(NoticeSink sink);
  // Octal text of a mode's permission bits ("0640").
  static QString modeText(unsigned mode);
};

}  // namespace platform
