#include "programs/export/exportfile.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/wholefile.h"
#include "programs/export/exportrowgatherer.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <iterator>

#include <unistd.h>

namespace outfeed {

namespace {

int16_t asNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < -32768 || value > 32767) return 0;
  return static_cast<int16_t>(value);
}

platform::Error fileError(const QString& fileName, const QString& why) {
  platform::Error error(75, QString(), QStringLiteral("Path/File access error: %1: %2").arg(fileName, why));
  error.addTrail(QStringLiteral("frmExport"), QStringLiteral("ExportToFile"));
  return error;
}

}  // namespace

QList<docuforge::udtExport> PopulateCollection(const ExportList& list, bool bPrinter,
                                               globals::enumDecimalFormat enNumberFormat) {
  QList<docuforge::udtExport> records;
  records.reserve(list.Count());
  for (const ExportRow& row : list.Rows()) {
    docuforge::udtExport r;
    r.sTestCode = row[COL_TEST];
    r.nKitLot = asNumber(row[COL_KITLOT]);
    r.sDate = row[COL_DATE];
    r.sTime = row[COL_TIME];
    r.sAccessionNumber = row[COL_ACC];
    r.sDilution = row[COL_DIL];
    r.nSampleCup = asNumber(row[COL_CUP]);
    r.sUnit = row[COL_UNIT];
    if (bPrinter) {
      r.sResult = row[COL_RESULT];
      r.sName = row[COL_NAME];
      r.sCPS = row[COL_CPS];
    } else {
      r.sResult = row[COL_UNFORMATTED_RESULTS];
      if (enNumberFormat == globals::EUROPEAN_DECIMAL) r.sResult.replace(QLatin1Char('.'), QLatin1Char(','));
      r.sName = row[COL_NAME];
      r.sName.replace(QLatin1Char(','), QLatin1Char(';'));
      r.sCPS = row[COL_UNFORMATTED_CPS];
      r.sFlags = row[COL_FLAGS];
      if (row.bIncomplete) r.sFlags += (r.sFlags.isEmpty() ? QString() : QStringLiteral(";")) + kIncompleteFlag;
      r.sPrefix = row[COL_PREFIX];
    }
    records.append(std::move(r));
  }
  return records;
}

QVariantList AsReportRows(const QList<docuforge::udtExport>& records) {
  QVariantList rows;
  rows.reserve(records.size());
  for (const docuforge::udtExport& record : records) rows.append(QVariant::fromValue(record));
  return rows;
}

namespace {

bool mustQuote(QStringView field, const QString& sDelimiter) {
  if (sDelimiter.size() > 1 && field.contains(sDelimiter)) return true;
  const char16_t delimiter = sDelimiter.size() == 1 ? sDelimiter.front().unicode() : u'"';
  // Letters and digits lie above '"', CR and LF: past that one comparison only the delimiter is left.
  for (const QChar c : field) {
    const char16_t u = c.unicode();
    if (u > u'"' && u != delimiter) continue;
    if (u == u'"' || u == u'\r' || u == u'\n' || u == delimiter) return true;
  }
  return false;
}

void appendField(QString& line, QStringView field, const QString& sDelimiter) {
  if (!mustQuote(field, sDelimiter)) {
    line += field;
    return;
  }
  line += QLatin1Char('"');
  for (const QChar c : field) {
    if (c == QLatin1Char('"')) line += QLatin1Char('"');
    line += c;
  }
  line += QLatin1Char('"');
}

// A number's decimal digits written into `room`, as QString::number writes them, without a text made.
QStringView digitsOf(int16_t number, char16_t (&room)[8]) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  std::copy(digits, end, room);
  return QStringView(room, end - digits);
}

// The line's fields, quoted where they must be, appended to `line` without its CR LF.
void appendExportLine(QString& line, const docuforge::udtExport& r, const QString& sDelimiter) {
  char16_t cupRoom[8], kitLotRoom[8];
  const QStringView cup = digitsOf(r.nSampleCup, cupRoom);
  const QStringView kitLot = digitsOf(r.nKitLot, kitLotRoom);
  const QStringView fields[] = {cup,     r.sTestCode, r.sAccessionNumber, r.sName,   r.sFlags, r.sPrefix, r.sResult,
                                r.sUnit, r.sDilution, r.sCPS,             kitLot,    r.sDate,  r.sTime};
  // Mostly no field needs quotes: the line's characters are then copied in at once.
  qsizetype length = sDelimiter.size() * (std::size(fields) - 1);
  bool plain = true;
  for (const QStringView field : fields) {
    length += field.size();
    plain = plain && !mustQuote(field, sDelimiter);
  }
  if (plain) {
    const qsizetype start = line.size();
    line.resize(start + length);
    QChar* out = line.data() + start;
    bool first = true;
    for (const QStringView field : fields) {
      if (!first) out = std::copy(sDelimiter.cbegin(), sDelimiter.cend(), out);
      first = false;
      out = std::copy(field.begin(), field.end(), out);
    }
    return;
  }
  bool first = true;
  for (const QStringView field : fields) {
    if (!first) line += sDelimiter;
    first = false;
    appendField(line, field, sDelimiter);
  }
}

}  // namespace

QString QuotedField(const QString& sField, const QString& sDelimiter) {
  if (!mustQuote(sField, sDelimiter)) return sField;
  QString quoted;
  appendField(quoted, sField, sDelimiter);
  return quoted;
}

QString ExportLine(const docuforge::udtExport& r, const QString& sDelimiter) {
  QString line;
  appendExportLine(line, r, sDelimiter);
  return line;
}

QString ExportFileWriter::ConfiguredCodepage() {
  return platform::SettingsStore::value(QStringLiteral("Outfeed"), QStringLiteral("EXPORT_CODEPAGE"))
      .value_or(QString())
      .trimmed();
}

ExportFileOutcome ExportFileWriter::Write(const QString& sFileName, const QList<docuforge::udtExport>& records,
                                          const QString& sDelimiter, bool bOverwriteConfirmed) {
  const QString fileName = sFileName.trimmed();
  if (fileName.isEmpty()) return {ExportFileOutcome::EmptyName};
  const QFileInfo target(fileName);
  if (target.isDir() || !target.dir().exists()) return {ExportFileOutcome::BadName};
  if (target.exists() && !bOverwriteConfirmed) return {ExportFileOutcome::ReplaceAsked};

  const QString codepage = ConfiguredCodepage();
  const auto encoderOf = [&] {
    return codepage.isEmpty() ? QStringEncoder(QStringConverter::System) : QStringEncoder(codepage.toLatin1().constData());
  };
  const auto decoderOf = [&] {
    return codepage.isEmpty() ? QStringDecoder(QStringConverter::System) : QStringDecoder(codepage.toLatin1().constData());
  };
  QStringEncoder encoder = encoderOf();
  QStringDecoder decoder = decoderOf();
  if (!encoder.isValid() || !decoder.isValid()) return {ExportFileOutcome::UnknownCodepage};

  // Every line is encoded and checked before anything is written. UTF-8 (the system's here) can hold
  // every character and says so when a text is no valid Unicode: each line goes into the bytes as it is
  // made, and the first line that is no valid text is named. A legacy code page may put a stand-in in
  // silently, which only reading back shows: the text as a whole, and line by line only to name the
  // first row that the code page cannot hold.
  const bool utf8 = codepage.isEmpty() || QStringConverter::encodingForName(codepage.toLatin1().constData()) ==
                                              QStringConverter::Utf8;
  QByteArray bytes;
  if (utf8) {
    bytes.reserve(records.size() * 128);
    QString line;
    int row = 0;
    for (const docuforge::udtExport& record : records) {
      ++row;
      line.clear();
      appendExportLine(line, record, sDelimiter);
      line += QLatin1String("\r\n");
      const qsizetype at = bytes.size();
      bytes.resize(at + encoder.requiredSpace(line.size()));
      char* const end = encoder.appendToBuffer(bytes.data() + at, line);
      bytes.resize(end - bytes.constData());
      if (encoder.hasError()) return {ExportFileOutcome::Unencodable, row};
    }
  } else {
    QString text;
    text.reserve(records.size() * 128);
    for (const docuforge::udtExport& record : records) {
      appendExportLine(text, record, sDelimiter);
      text += QLatin1String("\r\n");
    }
    bytes = encoder.encode(text);
    if (encoder.hasError() || decoder.decode(bytes) != text) {
      QStringEncoder lineEncoder = encoderOf();
      QStringDecoder lineDecoder = decoderOf();
      int row = 0;
      for (const docuforge::udtExport& record : records) {
        ++row;
        const QString line = ExportLine(record, sDelimiter) + QStringLiteral("\r\n");
        const QByteArray encoded = lineEncoder.encode(line);
        if (lineEncoder.hasError() || lineDecoder.decode(encoded) != line) return {ExportFileOutcome::Unencodable, row};
      }
      return {ExportFileOutcome::Unencodable, row};
    }
  }

  // A read-only file of the user's own may be replaced once the user said Yes; another's is left as
  // it is (the replace then fails and says so).
  QFile::Permissions restore;
  bool madeWritable = false;
  if (target.exists() && !target.isWritable() && target.ownerId() == ::geteuid()) {
    restore = QFile::permissions(fileName);
    madeWritable = QFile::setPermissions(fileName, restore | QFile::WriteOwner);
  }
  // The new file holds patient data: it follows the rule for what the programs write (an old file
  // open to others is noted as narrowed).
  if (const auto failure = platform::WholeFile::write(fileName, bytes)) {
    if (madeWritable) QFile::setPermissions(fileName, restore);
    if (failure->diskFull()) return {ExportFileOutcome::DiskFull};
    throw fileError(fileName, failure->reason);
  }
  return {ExportFileOutcome::Written};
}

}  // namespace outfeed
