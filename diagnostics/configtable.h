#pragma once
// The analyser's table of step counts per sensor position (error steps and extra steps), as the
// configuration view edits it, and its Intel HEX file: six data records of 32 bytes from address
// 0x8180 (high bytes of the error steps, low bytes, extra steps; positions 0 to 31, then 32 to 63),
// a zero-length record of type 03 that the analyser's loader has always been given, and the end
// record.
#include "instrument/datatype.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace rawprobe {

class ConfigTable {
 public:
  static constexpr int kPositions = 64;
  static constexpr int kShownPositions = 50;
  static constexpr int32_t kMaxErrorSteps = 8191;
  static constexpr int32_t kMaxExtraSteps = 255;
  static constexpr uint16_t kFirstAddress = 0x8180;

  // The sensor name of each shown position ("-" where the analyser has none).
  static const std::array<const char*, kShownPositions>& sensorNames();

  // Entries 0 to 49 take the record's values; the others keep theirs.
  void fill(const instrument::typeConfigData& record);

  // What a value typed into a cell of column 1 (error steps) or 2 (extra steps) does.
  struct Edit {
    bool accepted = false;
    QString refusal;    // the message when the value lies outside the column's limits
    QString cellText;   // the stored value as the cell shows it
  };
  // A text that is no number raises Type mismatch (13).
  Edit edit(int position, int column, const QString& sText);

  // Whether the table holds what the analyser sent or what a person typed: a table that is neither
  // (all zero) must never be written over the analyser's file.
  bool filled() const { return m_filled; }

  int32_t step(int position) const { return m_steps.at(static_cast<size_t>(position)); }
  int16_t extra(int position) const { return m_extra.at(static_cast<size_t>(position)); }

  // One data record: kind 1 the high bytes of the error steps, 2 their low bytes, 3 the extra steps
  // of positions 32 × index to 32 × index + 31.
  QString GetHexLine(int kind, uint16_t address, int index) const;
  // The eight lines of the file.
  QStringList hexLines() const;
  // The value of upper-case hexadecimal digits; 0 when any character is not one.
  static int32_t HexToDec(const QString& sText);

  // Where the file lives: CONFIG_DIR followed by the first existing file that CONFIG_FILE names
  // (section Paths); a name without wildcards that names no file yet is taken as it stands.
  static QString configFilePath();
  // The backup copy made before the table is changed: the file's name with the extension "tmp",
  // in the same folder.
  static QString backupPathOf(const QString& path);

  // Writes the file whole or not at all: the new content replaces the old in one rename.
  void SaveConfig(const QString& path) const;
  // Puts the backup copy back in place of the file, in one rename, and deletes the copy.
  static void RestoreConfig(const QString& path);

 private:
  std::array<int32_t, kPositions> m_steps{};
  std::array<int16_t, kPositions> m_extra{};
  bool m_filled = false;
};

}  // namespace rawprobe
