/*
 * Holds the analyser configuration's per-position step and extra values and writes them as Intel
 * HEX text. fill copies them from a device record, and edit changes one cell after range checks.
 * hexLines turns the values into six 32-byte data records (step high bytes, step low bytes, extra
 * values, two records each) followed by two fixed closing records. SaveConfig writes those lines
 * whole, and RestoreConfig copies the .tmp backup back over the file and then deletes it. Every
 * failure is raised with the frmDataT trail.
 */
#include "diagnostics/configtable.h"

#include "platform/core/error.h"
#include "platform/core/wholefile.h"
#include "platform/core/errortrail.h"
#include "platform/core/settingsstore.h"
#include "platform/core/variantconvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>

namespace rawprobe {

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("frmDataT"));
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kFileError = 75;
constexpr int kRecordBytes = 32;

// Two uppercase hex digits, zero-padded: 10 gives "0A".
QString hexByte(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// The error has no source, and its description is "path: reason".
[[noreturn]] void fileFailed(int32_t number, const QString& path, const QString& reason) {
  throw platform::Error(number, QString(), QStringLiteral("%1: %2").arg(path, reason));
}

void saveContent(const QString& path, const QByteArray& content) {
  // Whole or not at all; the new file follows the access rule (a wider old one is noted as narrowed).
  if (const auto failure = platform::WholeFile::write(path, content)) fileFailed(kFileError, path, failure->reason);
}
}  // namespace

const std::array<const char*, ConfigTable::kShownPositions>& ConfigTable::sensorNames() {
  static const std::array<const char*, kShownPositions> names = {
      "LcPos",     "-",         "-",        "McPos",    "-",        "McHome",   "-",        "PxHome",
      "PxPos",     "PxH2W",     "PzHome",   "PzMid",    "Tip Jam",  "LevSensS", "LevSensR", "RcHome",
      "RcPos",     "-",         "-",        "-",        "-",        "Sh at Car", "Sh at Sub", "-",
      "Sh Push",   "sh at Lum", "LumcPos",  "-",        "Att Home", "Att Pos",  "-",        "-",
      "Z Home",    "Z Wash",    "Z Assay",  "Diluent",  "Px Blind", "Px Dump",  "Px Wash",  "-",
      "Reagent",   "-",         "-",        "S5",       "S4",       "S3",       "S2",       "S1",
      "Px Disp",   "-"};
  return names;
}

void ConfigTable::fill(const instrument::typeConfigData& record) {
  kTrail.plain("FillCMessage", [&] {
    // Only the first kShownPositions entries of the record are copied.
    for (int i = 0; i < kShownPositions; ++i) {
      m_steps[static_cast<size_t>(i)] = record.nSteps.value(i);
      m_extra[static_cast<size_t>(i)] = record.nExtra.value(i);
    }
    m_filled = true;
  });
}

// Text that is not a number raises TypeMismatch. An out-of-range value returns a refusal and
// stores nothing. Column 1 holds steps and every other column holds extras. The stored, rounded
// value is sent back as the cell text, so "12.6" shows as 13.
ConfigTable::Edit ConfigTable::edit(int position, int column, const QString& sText) {
  return kTrail.plain("gridConfig_leaveCell", [&] {
    const std::optional<double> value = platform::VariantConvert::parseNumber(sText);
    if (!value) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
    Edit result;
    const size_t at = static_cast<size_t>(position);
    if (column == 1) {
      if (*value < 0 || *value > kMaxErrorSteps) {
        result.refusal = QStringLiteral("Please enter a value less than 8192 or greater than or equal to 0.");
        return result;
      }
      m_steps.at(at) = platform::VariantConvert::roundToLong(*value);
      result.cellText = QString::number(m_steps.at(at));
    } else {
      if (*value < 0 || *value > kMaxExtraSteps) {
        result.refusal = QStringLiteral("Please enter a value less than 256 or greater than or equal to 0.");
        return result;
      }
      m_extra.at(at) = platform::VariantConvert::roundToInteger(*value);
      result.cellText = QString::number(m_extra.at(at));
    }
    result.accepted = true;
    m_filled = true;
    return result;
  });
}

QString ConfigTable::GetHexLine(int kind, uint16_t address, int index) const {
  return kTrail.plain("GetHexLine", [&] {
    QString data;
    // The Intel HEX checksum covers the byte count, both address bytes, the record type (0) and
    // every data byte.
    int sum = kRecordBytes + (address >> 8) + (address & 0xFF);
    for (int j = 0; j < kRecordBytes; ++j) {
      const size_t e = static_cast<size_t>(kRecordBytes * index + j);
      int byte = 0;
      switch (kind) {
        // Kind 1 gives the high byte of a step, kind 2 the low byte and any other kind the extra
        // value. Index 0 covers entries 0–31 and index 1 covers 32–63.
        case 1: byte = m_steps.at(e) / 256; break;
        case 2: byte = m_steps.at(e) % 256; break;
        default: byte = m_extra.at(e); break;
      }
      // A value that does not fit its byte would spoil the record; the analyser's own values and
      // the edit limits keep every one in range.
      if (byte < 0 || byte > 255) throw platform::Error::runtime(platform::RuntimeError::Overflow);
      data += hexByte(byte);
      sum += byte;
    }
    // The result is the two's complement of the sum's low byte. A sum of 510 leaves 254 and gives
    // 2. The outer % turns a sum that is a multiple of 256 into 0 instead of 256.
    const int checksum = (256 - sum % 256) % 256;
    // ":20" is the byte count (32 = kRecordBytes). It is followed by a four-digit address, record
    // type 00, the data and the checksum.
    return QStringLiteral(":20") + QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral("00") + data + hexByte(checksum);
  });
}

QStringList ConfigTable::hexLines() const {
  QStringList lines;
  uint16_t address = kFirstAddress;
  for (int kind = 1; kind <= 3; ++kind) {
    for (int index = 0; index < 2; ++index) {
      lines.append(GetHexLine(kind, address, index));
      // The six records sit at kFirstAddress plus 0x00, 0x20 and so on up to 0xA0.
      address = static_cast<uint16_t>(address + kRecordBytes);
    }
  }
  lines.append(QStringLiteral(":00000003FD"));
  // The Intel HEX end-of-file record.
  lines.append(QStringLiteral(":00000001FF"));
  return lines;
}

int32_t ConfigTable::HexToDec(const QString& sText) {
  return kTrail.plain("HexToDec", [&] {
    int64_t value = 0;
    for (QChar c : sText) {
      int digit = -1;
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digit = c.unicode() - '0';
      if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) digit = c.unicode() - 'A' + 10;
      // Anything but 0–9 or uppercase A–F makes the whole result 0, so "1F" gives 31 but "1f"
      // gives 0. Empty text also gives 0.
      if (digit < 0) return 0;
      value = value * 16 + digit;
      // Checked after each digit, so "80000000" raises Overflow before it can wrap.
      if (value > std::numeric_limits<int32_t>::max())
        throw platform::Error::runtime(platform::RuntimeError::Overflow);
    }
    return static_cast<int32_t>(value);
  });
}

QString ConfigTable::configFilePath() {
  const QString dir = platform::SettingsStore::value(QStringLiteral("Paths"), QStringLiteral("CONFIG_DIR"), QString());
  const QString name = platform::SettingsStore::value(QStringLiteral("Paths"), QStringLiteral("CONFIG_FILE"), QString());
  if (name.isEmpty()) fileFailed(kFileNotFound, QStringLiteral("CONFIG_FILE"), QStringLiteral("no configuration file is set"));
  // The name may carry a folder and a pattern; the first existing file it names is the one.
  const QFileInfo written(dir + name);
  if (written.isFile()) return written.filePath();
  // The file name may be a wildcard pattern. Matches are sorted by name, and the first one is
  // used.
  const QStringList found = written.dir().entryList({written.fileName()}, QDir::Files, QDir::Name);
  if (!found.isEmpty()) return written.dir().filePath(found.first());
  if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
    fileFailed(kFileNotFound, dir + name, QStringLiteral("no configuration file matches"));
  // A plain name that does not exist yet is returned as is.
  return dir + name;
}

QString ConfigTable::backupPathOf(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot at the very start is not treated as an extension: "config.hex" gives "config.tmp", while
  // ".cfg" gives ".cfg.tmp".
  const QString stem = dot > 0 ? name.left(dot) : name;
  return info.dir().filePath(stem + QStringLiteral(".tmp"));
}

void ConfigTable::SaveConfig(const QString& path) const {
  kTrail.plain("SaveConfig", [&] {
    QByteArray content;
    // Each line is written in Latin-1 and ends with CRLF.
    for (const QString& line : hexLines()) content += line.toLatin1() + "\r\n";
    saveContent(path, content);
  });
}

void ConfigTable::RestoreConfig(const QString& path) {
  kTrail.plain("RestoreConfig", [&] {
    const QString backup = backupPathOf(path);
    QFile source(backup);
    if (!source.open(QIODevice::ReadOnly)) fileFailed(kFileNotFound, backup, source.errorString());
    const QByteArray content = source.readAll();
    source.close();
    saveContent(path, content);
    // The backup is deleted only after the file has been written. A failed delete raises even
    // though the restore itself succeeded.
    if (!QFile::remove(backup)) fileFailed(kFileError, backup, QStringLiteral("cannot delete the backup copy"));
  });
}

}  // namespace rawprobe
