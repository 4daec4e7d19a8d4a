// The export file: records read back from the list, lines read by an independent parser (Python's csv
// module), the replace question, failed writes, and the code page.
#include "programs/export/exportfile.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fullfolder.h"
#include "programs/export/exportrowgatherer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace outfeed {
namespace {


// One export row whose test, accession, unit, dilution, CPS, kit lot, date and time are fixed;
// only cup, name, displayed result, unformatted result, flags and prefix vary, so each test shows
// just what it changes.
ExportRow row(const QString& cup, const QString& name, const QString& displayed, const QString& unformatted,
              const QString& flags, const QString& prefix) {
  ExportRow r;
  r[COL_CUP] = cup;
  r[COL_TEST] = QStringLiteral("TSH");
  r[COL_ACC] = QStringLiteral("A-1");
  r[COL_NAME] = name;
  r[COL_RESULT] = displayed;
  r[COL_UNIT] = QStringLiteral("mIU/L");
  r[COL_DIL] = QStringLiteral("1");
  r[COL_CPS] = QStringLiteral("12345");
  r[COL_KITLOT] = QStringLiteral("2401");
  r[COL_DATE] = QStringLiteral("2026/03/14");
  r[COL_TIME] = QStringLiteral("10:15:00");
  r[COL_UNFORMATTED_RESULTS] = unformatted;
  r[COL_UNFORMATTED_CPS] = QStringLiteral("12345");
  r[COL_PREFIX] = prefix;
  r[COL_FLAGS] = flags;
  return r;
}

// Each test gets its own temporary folder with a settings file inside it, set through the settings
// store's location variable. The destructor restores the variable's earlier value so settings
// written here, such as EXPORT_CODEPAGE, do not reach other tests.
class ExportFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QByteArray previousSettings = qgetenv(platform::SettingsStore::kLocationVariable);

  ExportFileTest() { qputenv(platform::SettingsStore::kLocationVariable, dir.filePath(QStringLiteral("settings.ini")).toUtf8()); }
  ~ExportFileTest() override { qputenv(platform::SettingsStore::kLocationVariable, previousSettings); }

  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // A file that cannot be opened reads as the text <missing>, so a check against expected contents
  // fails with readable output.
  static QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // The ASSERT inside this void helper ends only the helper on failure, not the calling test.
  static void put(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The records as Python's csv module reads them, and the line-end counts.
  static std::pair<QList<QStringList>, QJsonObject> readBack(const QString& file, const char* delimiter, const char* encoding) {
    // The script prints each record as a JSON array on its own line and the line-end counts as one
    // JSON object; the loop tells them apart by isObject. A non-zero exit shows Python's error
    // output.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VL_EXPORT_TESTS "/readcsv.py"), file,
                                                      QString::fromLatin1(delimiter), QString::fromLatin1(encoding)});
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<QStringList> records;
    QJsonObject ends;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonDocument doc = QJsonDocument::fromJson(line);
      if (doc.isObject()) {
        ends = doc.object();
        continue;
      }
      QStringList fields;
      for (const QJsonValue& v : doc.array()) fields << v.toString();
      records << fields;
    }
    return {records, ends};
  }
};

// Passing false builds the file records: the cup text becomes a number (007 to 7, empty to 0),
// commas in the name become semicolons, the result comes from the unformatted value with a decimal
// comma, and flags and prefix are kept. Passing true keeps the name and displayed result as they
// were and leaves flags and prefix empty.
TEST_F(ExportFileTest, TheFileRecordsAndThePrinterRecordsTakeTheirOwnColumns) {
  ExportList list;
  list.Add() = row(QStringLiteral("007"), QStringLiteral("DOE, JOHN"), QStringLiteral("12.5-HI,QC"), QStringLiteral("12.5"),
                   QStringLiteral("HI;QC"), QString());
  list.Add() = row(QString(), QStringLiteral("ZZCALIBRATOR"), QStringLiteral("<0.10"), QStringLiteral("0.10"), QString(),
                   QStringLiteral("<"));
  const QList<docuforge::udtExport> file = PopulateCollection(list, false, globals::EUROPEAN_DECIMAL);
  ASSERT_EQ(file.size(), 2);
  EXPECT_EQ(file[0].nSampleCup, 7);
  EXPECT_EQ(file[1].nSampleCup, 0);
  EXPECT_EQ(file[0].sName, QStringLiteral("DOE; JOHN"));
  EXPECT_EQ(file[0].sResult, QStringLiteral("12,5"));
  EXPECT_EQ(file[0].sFlags, QStringLiteral("HI;QC"));
  EXPECT_EQ(file[1].sPrefix, QStringLiteral("<"));
  EXPECT_EQ(file[0].nKitLot, 2401);
  const QList<docuforge::udtExport> printed = PopulateCollection(list, true, globals::EUROPEAN_DECIMAL);
  EXPECT_EQ(printed[0].sName, QStringLiteral("DOE, JOHN"));
  EXPECT_EQ(printed[0].sResult, QStringLiteral("12.5-HI,QC"));
  EXPECT_TRUE(printed[0].sFlags.isEmpty());
  EXPECT_TRUE(printed[1].sPrefix.isEmpty());
}

TEST_F(ExportFileTest, AnIndependentParserReadsThirteenFieldsAndCrLfOnEveryLine) {
  // Both delimiters run against the same rows: names holding a comma, quotes, an embedded CR LF
  // and a bare LF, a tab with a comma, and non-ASCII letters.
  ExportList list;
  list.Add() = row(QStringLiteral("007"), QStringLiteral("DOE, JOHN"), {}, QStringLiteral("12.5"), QStringLiteral("HI;QC"), {});
  list.Add() = row(QStringLiteral("008"), QStringLiteral("O\"Hara \"Kit\""), {}, QStringLiteral("1.5"), {}, QStringLiteral("<"));
  list.Add() = row(QStringLiteral("009"), QStringLiteral("Two\r\nLines\nHere"), {}, QStringLiteral("3"), {}, {});
  list.Add() = row(QStringLiteral("010"), QStringLiteral("Tab\there, and comma"), {}, QStringLiteral("4"), {}, {});
  list.Add() = row(QStringLiteral("011"), QStringLiteral("Müller, Zoë"), {}, QStringLiteral("5"), {}, {});
  const struct { const char* name; QString delimiter; const char* pythonName; globals::enumDecimalFormat format; } cases[] = {
      {"tab, US decimals", QStringLiteral("\t"), "tab", globals::US_DECIMAL},
      {"comma, European decimals", QStringLiteral(","), "comma", globals::EUROPEAN_DECIMAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path("ResultData.txt");
    QFile::remove(file);
    const QList<docuforge::udtExport> records = PopulateCollection(list, false, c.format);
    // The name is padded with blanks, yet the file is read back at the unpadded path, so Write
    // trims the name it is given.
    ASSERT_EQ(ExportFileWriter::Write(QStringLiteral("  ") + file + QStringLiteral(" "), records, c.delimiter, false).kind,
              ExportFileOutcome::Written);
    const auto [read, ends] = readBack(file, c.pythonName, "utf-8");
    ASSERT_EQ(read.size(), list.Count());
    for (int i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(i);
      // Thirteen fields per record, even though names hold delimiters and line ends, shows each
      // such field was quoted the way the parser expects.
      ASSERT_EQ(read[i].size(), 13);
      EXPECT_EQ(read[i][0], QString::number(records[i].nSampleCup));
      EXPECT_EQ(read[i][3], records[i].sName);
      EXPECT_EQ(read[i][6], records[i].sResult);
    }
    // Quotes and the embedded CR LF come back intact, while commas in names have become semicolons
    // even with a tab delimiter.
    EXPECT_EQ(read[0][3], QStringLiteral("DOE; JOHN"));
    EXPECT_EQ(read[1][3], QStringLiteral("O\"Hara \"Kit\""));
    EXPECT_EQ(read[2][3], QStringLiteral("Two\r\nLines\nHere"));
    EXPECT_EQ(read[4][3], QStringLiteral("Müller; Zoë"));
    EXPECT_EQ(read[0][6], c.format == globals::EUROPEAN_DECIMAL ? QStringLiteral("12,5") : QStringLiteral("12.5"));
    EXPECT_EQ(read[1][5], QStringLiteral("<"));
    // Five records end in CR LF; the one CR LF inside a quoted name is the only other; the bare LF is
    // inside quotes as well.
    EXPECT_EQ(ends.value(QStringLiteral("crlf_ends")).toInt(), 6);
    EXPECT_EQ(ends.value(QStringLiteral("bare_lf")).toInt(), 1);
    EXPECT_TRUE(ends.value(QStringLiteral("ends_with_crlf")).toBool());
  }
  // Lines without anything to quote stay exactly as they were written before quoting existed.
  const QList<docuforge::udtExport> records = PopulateCollection(list, false, globals::EUROPEAN_DECIMAL);
  // Fields run cup, test, accession, name, flags, prefix, result, unit, dilution, CPS, kit lot,
  // date, time. With a tab the European 12,5 stays bare; with a comma delimiter only that field is
  // quoted, while DOE; JOHN and HI;QC are not.
  EXPECT_EQ(ExportLine(records[0], QStringLiteral("\t")),
            QStringLiteral("7\tTSH\tA-1\tDOE; JOHN\tHI;QC\t\t12,5\tmIU/L\t1\t12345\t2401\t2026/03/14\t10:15:00"));
  EXPECT_EQ(ExportLine(records[0], QStringLiteral(",")),
            QStringLiteral("7,TSH,A-1,DOE; JOHN,HI;QC,,\"12,5\",mIU/L,1,12345,2401,2026/03/14,10:15:00"));
  // The cup and kit lot numbers as numbers write them, a sign and all digits.
  const struct { int16_t cup, kitLot; const char* start; const char* end; } numbers[] = {
      {0, 0, "0\t", "\t0\t2026/03/14\t10:15:00"},
      {-5, -32768, "-5\t", "\t-32768\t2026/03/14\t10:15:00"},
      {32767, 10, "32767\t", "\t10\t2026/03/14\t10:15:00"},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.start);
    docuforge::udtExport record = records[0];
    record.nSampleCup = n.cup;
    record.nKitLot = n.kitLot;
    const QString line = ExportLine(record, QStringLiteral("\t"));
    EXPECT_TRUE(line.startsWith(QLatin1String(n.start))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1String(n.end))) << line.toStdString();
  }
}

// Without the replace flag an existing file gives ReplaceAsked and is left untouched. With the
// flag the file is replaced even after being made read-only for its owner, so the write does not
// depend on the old file being writable.
TEST_F(ExportFileTest, AnExistingFileIsReplacedOnlyAfterYesAndEvenWhenItWasReadOnly) {
  const QString file = path("old.txt");
  put(file, "old contents\r\n");
  ExportList list;
  list.Add() = row(QStringLiteral("001"), QStringLiteral("A"), {}, QStringLiteral("1"), {}, {});
  const auto records = PopulateCollection(list, false, globals::US_DECIMAL);
  EXPECT_EQ(ExportFileWriter::Write(file, records, QStringLiteral("\t"), false).kind, ExportFileOutcome::ReplaceAsked);
  EXPECT_EQ(contents(file), QByteArray("old contents\r\n"));
  ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
  EXPECT_EQ(ExportFileWriter::Write(file, records, QStringLiteral("\t"), true).kind, ExportFileOutcome::Written);
  EXPECT_TRUE(contents(file).startsWith("1\tTSH\t"));
}

TEST_F(ExportFileTest, AFileReplacedOrMadeIsOpenToNoOtherAccount) {
  ExportList list;
  list.Add() = row(QStringLiteral("001"), QStringLiteral("A"), {}, QStringLiteral("1"), {}, {});
  const auto records = PopulateCollection(list, false, globals::US_DECIMAL);
  const QString old = path("open.txt");
  put(old, "old contents\r\n");
  ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  const QString made = path("new.txt");
  // A umask of 022 would leave others a read bit, and the old file already had one; the 0007 check
  // below shows that neither the replaced file nor the new one keeps any access for others. The
  // umask is restored at once so other tests are unaffected.
  const mode_t before = ::umask(022);
  EXPECT_EQ(ExportFileWriter::Write(old, records, QStringLiteral("\t"), true).kind, ExportFileOutcome::Written);
  EXPECT_EQ(ExportFileWriter::Write(made, records, QStringLiteral("\t"), false).kind, ExportFileOutcome::Written);
  ::umask(before);
  for (const QString& file : {old, made}) {
    SCOPED_TRACE(file.toStdString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0007, 0u) << std::oct << (st.st_mode & 0777);
    EXPECT_TRUE(contents(file).startsWith("1\tTSH\t"));
  }
}

TEST_F(ExportFileTest, NamesThatNameNoFileAreRefusedWithoutWriting) {
  const auto records = PopulateCollection(ExportList{}, false, globals::US_DECIMAL);
  // Blanks only trim to an empty name; a folder, or a file in a missing folder, is a bad name. The
  // replace flag is true, so the replace question cannot be the outcome, and the missing folder
  // must not be created.
  const struct { const char* name; QString file; ExportFileOutcome::Kind kind; } cases[] = {
      {"blanks", QStringLiteral("   "), ExportFileOutcome::EmptyName},
      {"a folder", dir.path(), ExportFileOutcome::BadName},
      {"no such folder", path("missing/ResultData.txt"), ExportFileOutcome::BadName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExportFileWriter::Write(c.file, records, QStringLiteral("\t"), true).kind, c.kind);
  }
  EXPECT_FALSE(QFile::exists(path("missing")));
}

TEST_F(ExportFileTest, AWriteThatFailsHalfWayLeavesTheOldFileAsItWas) {
  const QString file = path("ResultData.txt");
  put(file, "the old export\r\n");
  ExportList list;
  // Two thousand rows run far past the 4 KiB limit set below.
  for (int i = 0; i < 2000; ++i) list.Add() = row(QStringLiteral("001"), QStringLiteral("A long enough name"), {}, QStringLiteral("1"), {}, {});
  const auto records = PopulateCollection(list, false, globals::US_DECIMAL);
  // The process may write no file beyond 4 KiB: the write fails part way, as on a full stick.
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // SIGXFSZ's default action ends the process when a write passes the file size limit. With the
  // signal ignored, the write fails with an error instead, which the test expects Write to report
  // as the platform::Error caught below.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    ExportFileWriter::Write(file, records, QStringLiteral("\t"), true);
    ADD_FAILURE() << "the failed write was not reported";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), 75);
    EXPECT_TRUE(error.description().contains(file)) << error.description().toStdString();
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|frmExport::ExportToFile")));
  }
  // The limit and the handler are put back before the checks so that later tests can write large
  // files.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(contents(file), QByteArray("the old export\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary file left beside it
}

// Three rows are far under any write buffer: only a checked flush finds the full disk.
TEST_F(ExportFileTest, ASmallExportOverAnEarlierOneOnAFullDiskIsRefusedAndTheEarlierOneStays) {
  // The earlier export is written before fill(), so it exists while the folder has no room left.
  platform::testing::FullFolder full;
  const QString file = full.filePath(QStringLiteral("ResultData.txt"));
  put(file, "the earlier export\r\n");
  full.fill();
  ExportList list;
  for (const char* cup : {"001", "002", "003"}) list.Add() = row(QString::fromLatin1(cup), QStringLiteral("A"), {}, QStringLiteral("1"), {}, {});
  const auto records = PopulateCollection(list, false, globals::US_DECIMAL);
  EXPECT_EQ(ExportFileWriter::Write(file, records, QStringLiteral("\t"), true).kind, ExportFileOutcome::DiskFull);
  EXPECT_EQ(contents(file), QByteArray("the earlier export\r\n"));
  EXPECT_EQ(full.entries(), QStringList{QStringLiteral("ResultData.txt")});  // no side file left

  // Once space is freed the same write succeeds: one CR LF per record and still no side file.
  full.free();
  EXPECT_EQ(ExportFileWriter::Write(file, records, QStringLiteral("\t"), true).kind, ExportFileOutcome::Written);
  EXPECT_EQ(contents(file).count("\r\n"), 3);
  EXPECT_EQ(full.entries(), QStringList{QStringLiteral("ResultData.txt")});
}

TEST_F(ExportFileTest, ALegacyCodePageWritesWhatItCanHoldAndNamesTheRowOfWhatItCannot) {
  // With EXPORT_CODEPAGE at ISO-8859-1, ü is written as a single byte, and Python's latin-1
  // decoding gives the name back unchanged.
  platform::SettingsStore::setValue(QStringLiteral("Outfeed"), QStringLiteral("EXPORT_CODEPAGE"), QStringLiteral("ISO-8859-1"));
  ExportList list;
  list.Add() = row(QStringLiteral("001"), QStringLiteral("Müller"), {}, QStringLiteral("1"), {}, {});
  const QString file = path("latin1.txt");
  ASSERT_EQ(ExportFileWriter::Write(file, PopulateCollection(list, false, globals::US_DECIMAL), QStringLiteral("\t"), false).kind,
            ExportFileOutcome::Written);
  EXPECT_TRUE(contents(file).contains("M\xfcller"));
  EXPECT_EQ(readBack(file, "tab", "latin-1").first.at(0).at(3), QStringLiteral("Müller"));

  // Ł has no place in that code page, so the whole write is refused, naming the second row (rows
  // count from 1), and no file is made.
  list.Add() = row(QStringLiteral("002"), QStringLiteral("Łukasz"), {}, QStringLiteral("1"), {}, {});
  const QString other = path("refused.txt");
  const ExportFileOutcome outcome = ExportFileWriter::Write(other, PopulateCollection(list, false, globals::US_DECIMAL),
                                                            QStringLiteral("\t"), false);
  EXPECT_EQ(outcome.kind, ExportFileOutcome::Unencodable);
  EXPECT_EQ(outcome.nRow, 2);
  EXPECT_FALSE(QFile::exists(other));

  // An unknown code page name is refused even with no records, so the name is checked before any
  // row.
  platform::SettingsStore::setValue(QStringLiteral("Outfeed"), QStringLiteral("EXPORT_CODEPAGE"), QStringLiteral("no-such-page"));
  EXPECT_EQ(ExportFileWriter::Write(other, {}, QStringLiteral("\t"), false).kind, ExportFileOutcome::UnknownCodepage);
}

TEST_F(ExportFileTest, TextThatIsNoValidUnicodeIsRefusedWithItsRowInTheSystemsEncodingToo) {
  ExportList list;
  list.Add() = row(QStringLiteral("001"), QStringLiteral("Müller"), {}, QStringLiteral("1"), {}, {});
  // A lone high surrogate is not valid Unicode; with no code page set and with UTF-8 alike, the
  // write is refused at row 2 and no file is made.
  list.Add() = row(QStringLiteral("002"), QStringLiteral("Ann") + QChar(0xD800), {}, QStringLiteral("1"), {}, {});
  for (const QString& codepage : {QString(), QStringLiteral("UTF-8")}) {
    SCOPED_TRACE(codepage.toStdString());
    platform::SettingsStore::setValue(QStringLiteral("Outfeed"), QStringLiteral("EXPORT_CODEPAGE"), codepage);
    const QString file = path("surrogate.txt");
    const ExportFileOutcome outcome = ExportFileWriter::Write(file, PopulateCollection(list, false, globals::US_DECIMAL),
                                                              QStringLiteral("\t"), false);
    EXPECT_EQ(outcome.kind, ExportFileOutcome::Unencodable);
    EXPECT_EQ(outcome.nRow, 2);
    EXPECT_FALSE(QFile::exists(file));
  }
}

TEST_F(ExportFileTest, AnIncompleteRowCarriesItsMarkInTheFlagsField) {
  ExportList list;
  list.Add() = row(QStringLiteral("001"), QStringLiteral("A"), {}, {}, QStringLiteral("HI"), {});
  list.Add() = row(QStringLiteral("002"), QStringLiteral("B"), {}, {}, {}, {});
  // An incomplete row gets INCOMPLETE after its flags, joined by a semicolon when flags exist and
  // standing alone when they do not.
  list.At(0).bIncomplete = true;
  list.At(1).bIncomplete = true;
  const auto records = PopulateCollection(list, false, globals::US_DECIMAL);
  EXPECT_EQ(records[0].sFlags, QStringLiteral("HI;INCOMPLETE"));
  EXPECT_EQ(records[1].sFlags, QStringLiteral("INCOMPLETE"));
}

}  // namespace
}  // namespace outfeed
