// The configuration table: filling, editing within the limits, the Intel HEX records, the file's
// place from the settings, atomic saving and the restore of the backup copy.
#include "diagnostics/configtable.h"
#include "diagnostics/diagnosticsprinter.h"
#include "diagnostics/rawcountfile.h"

#include "diagnostics/tests/hexreadback.h"
#include "diagnostics/tests/rawprobefixture.h"
#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fullfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

using rawprobe::ConfigTable;
using namespace rawprobe::testing;

namespace {
// A message that varies with the seed and stays within the edit limits (steps below 8192, extras
// below 256): for seed 3, step 0 is 111 and extra 0 is 3.
instrument::typeConfigData message(int seed) {
  instrument::typeConfigData record;
  for (int i = 0; i < instrument::kConfigSteps; ++i) {
    record.nSteps[i] = (seed * 37 + i * 131) % 8192;
    record.nExtra[i] = static_cast<int16_t>((seed + i * 7) % 256);
  }
  return record;
}

// Writes the bytes as they are; a file that cannot be opened fails the test.
void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

}  // namespace

TEST(ConfigTable, MessageFillsTheShownPositionsOnly) {
  ConfigTable table;
  instrument::typeConfigData record;
  record.nSteps[0] = 300;
  record.nExtra[0] = 7;
  // Position 55 lies beyond the grid, so fill does not take its 1234.
  record.nSteps[55] = 1234;
  table.fill(record);
  EXPECT_EQ(table.step(0), 300);
  EXPECT_EQ(table.extra(0), 7);
  EXPECT_EQ(table.step(55), 0);
  EXPECT_STREQ(ConfigTable::sensorNames()[0], "LcPos");
  EXPECT_STREQ(ConfigTable::sensorNames()[48], "Px Disp");

  // Six data records at consecutive addresses, then the two closing records.
  const QStringList lines = table.hexLines();
  ASSERT_EQ(lines.size(), 8);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral(":2081800001"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral(":2081C0002C"))) << lines[2].toStdString();
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral(":2082000007"))) << lines[4].toStdString();
  EXPECT_EQ(lines[6], QStringLiteral(":00000003FD"));
  EXPECT_EQ(lines[7], QStringLiteral(":00000001FF"));
}

// With every value zero, each data record carries 64 zero digits (32 bytes), and only the address
// and the checksum differ between records.
TEST(ConfigTable, RecordsOfAnEmptyTable) {
  const ConfigTable table;
  const QString zeros(64, QLatin1Char('0'));
  const QStringList expected = {":20818000" + zeros + "DF", ":2081A000" + zeros + "BF", ":2081C000" + zeros + "9F",
                                ":2081E000" + zeros + "7F", ":20820000" + zeros + "5E", ":20822000" + zeros + "3E",
                                ":00000003FD",             ":00000001FF"};
  EXPECT_EQ(table.hexLines(), expected);
}

TEST(ConfigTable, EditsWithinTheLimitsShowWhatIsStored) {
  struct Case {
    int column;
    const char* typed;
    bool accepted;
    const char* shown;
    int stored;
  };
  // Column 1 is a step, 0 to 8191; column 2 an extra, 0 to 255. Decimals are rounded to the
  // nearest, a half to the even one: 12.7 gives 13, 12.5 gives 12, 3.5 gives 4. A refused value
  // stores nothing and leaves the cell text empty.
  const Case cases[] = {
      {1, "8191", true, "8191", 8191}, {1, "8192", false, "", 0},   {1, "12.7", true, "13", 13},
      {1, "12.5", true, "12", 12},     {1, "0", true, "0", 0},      {2, "255", true, "255", 255},
      {2, "256", false, "", 0},        {2, "3.5", true, "4", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ConfigTable table;
    const ConfigTable::Edit edit = table.edit(4, c.column, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit.accepted, c.accepted);
    EXPECT_EQ(edit.cellText, QString::fromLatin1(c.shown));
    EXPECT_EQ(c.column == 1 ? table.step(4) : table.extra(4), c.stored);
    if (!c.accepted) {
      EXPECT_EQ(edit.refusal, c.column == 1
                                  ? QStringLiteral("Please enter a value less than 8192 or greater than or equal to 0.")
                                  : QStringLiteral("Please enter a value less than 256 or greater than or equal to 0."));
    }
  }
  // A text that is no number is not refused but raised as error 13, with the grid's procedure at
  // the end of the source.
  ConfigTable table;
  try {
    table.edit(0, 1, QStringLiteral("."));
    FAIL() << "a lone full stop is no number";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.number(), 13);
    EXPECT_TRUE(e.source().endsWith(QStringLiteral("|frmDataT::gridConfig_leaveCell")));
  }
}

// 8180 gives 33152 and 7FFFFFFF the largest value; 80000000 lies past the signed 32-bit range and
// raises an error.
TEST(ConfigTable, HexToDec) {
  EXPECT_EQ(ConfigTable::HexToDec(QStringLiteral("8180")), 33152);
  EXPECT_EQ(ConfigTable::HexToDec(QStringLiteral("81a0")), 0);
  EXPECT_EQ(ConfigTable::HexToDec(QStringLiteral("7FFFFFFF")), 2147483647);
  EXPECT_THROW(ConfigTable::HexToDec(QStringLiteral("80000000")), platform::Error);
}

TEST(ConfigTable, TheFileIsStandardIntelHex) {
  QTemporaryDir dir;
  // For three seeds, with row 49 edited to both maxima, the saved file ends with the two closing
  // records and both HEX readers read it as the table's image.
  for (int seed : {0, 1, 250}) {
    SCOPED_TRACE(seed);
    ConfigTable table;
    table.fill(message(seed));
    table.edit(49, 1, QStringLiteral("8191"));
    table.edit(49, 2, QStringLiteral("255"));
    const QString path = dir.filePath(QStringLiteral("table%1.hex").arg(seed));
    table.SaveConfig(path);
    ASSERT_TRUE(fileContent(path).contains(":00000003FD\r\n:00000001FF\r\n"));
    EXPECT_EQ(readBack(HexTool::Objcopy, path), expectedImage(table));
    EXPECT_EQ(readBack(HexTool::SrecCat, path), expectedImage(table));
  }
}

class ConfigFile : public rawprobe::testing::RawprobeFixture {};

TEST_F(ConfigFile, PlaceFromTheSettings) {
  const QString path = useConfigFile(QStringLiteral("cfg.v2"), QStringLiteral("Table.hex"));
  // A plain name is taken as it stands, even when no such file exists yet.
  EXPECT_EQ(ConfigTable::configFilePath(), path);  // a name not yet written is taken as it stands
  writeFile(QFileInfo(path).dir().filePath(QStringLiteral("Analyser2.hex")), "x");
  writeFile(QFileInfo(path).dir().filePath(QStringLiteral("Analyser1.hex")), "x");
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_FILE"), QStringLiteral("Analyser*.hex"));
  // A wildcard resolves to Analyser1.hex rather than Analyser2.hex, though Analyser1.hex was
  // written after it; a wildcard that matches nothing raises an error.
  EXPECT_EQ(ConfigTable::configFilePath(), QFileInfo(path).dir().filePath(QStringLiteral("Analyser1.hex")));
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_FILE"), QStringLiteral("None*.hex"));
  EXPECT_THROW(ConfigTable::configFilePath(), platform::Error);
}

TEST_F(ConfigFile, SaveReplacesTheWholeFileAndRestorePutsTheBackupBack) {
  // A folder name with a full stop: the backup is the file's own name with "tmp", beside it.
  const QString path = useConfigFile(QStringLiteral("service.cfg"), QStringLiteral("Table.hex"));
  const QString backup = QFileInfo(path).dir().filePath(QStringLiteral("Table.tmp"));
  // Only the file's own extension is replaced by tmp: a full stop in the folder name is not taken
  // for one, and a name without an extension gets .tmp added.
  EXPECT_EQ(ConfigTable::backupPathOf(path), backup);
  EXPECT_EQ(ConfigTable::backupPathOf(dir.filePath(QStringLiteral("a.b/Table"))), dir.filePath(QStringLiteral("a.b/Table.tmp")));

  writeFile(path, "old table\r\n");
  writeFile(backup, "backup table\r\n");
  ConfigTable table;
  table.fill(message(3));
  // Save replaces the file whole: the folder then holds just the file and its backup, with no side
  // file.
  table.SaveConfig(path);
  EXPECT_EQ(QString::fromLatin1(fileContent(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), table.hexLines());
  EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), (QStringList{"Table.hex", "Table.tmp"}));

  // Restore moves the backup over the file: the backup is gone afterwards, and no file named after
  // the folder appears.
  ConfigTable::RestoreConfig(path);
  EXPECT_EQ(fileContent(path), QByteArray("backup table\r\n"));
  EXPECT_FALSE(QFile::exists(backup));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("service.tmp"))));

  // Without a backup nothing changes, and the error says so.
  try {
    ConfigTable::RestoreConfig(path);
    FAIL() << "restored without a backup";
  } catch (const platform::Error& e) {
    EXPECT_TRUE(e.source().endsWith(QStringLiteral("|frmDataT::RestoreConfig")));
    EXPECT_TRUE(e.description().contains(QStringLiteral("Table.tmp")));
  }
  // The failed restore left the file as it was.
  EXPECT_EQ(fileContent(path), QByteArray("backup table\r\n"));
}

// Every file of the diagnostics on a full disk: refused with error 75 naming the file and the reason,
// the earlier file as it was (the restore's backup copy too), no side file left; with room again the
// same write goes through.
TEST(DiagnosticsFiles, OnAFullDiskEachIsRefusedAndTheEarlierOneStays) {
  ConfigTable table;
  table.fill(message(5));
  const struct {
    const char* name;
    const char* file;
    std::function<void(const QString&)> write;
  } cases[] = {
      {"configuration table", "Table.hex", [&](const QString& path) { table.SaveConfig(path); }},
      {"restored configuration table", "Table.hex", [](const QString& path) { ConfigTable::RestoreConfig(path); }},
      {"raw counts", "counts.PCT",
       [](const QString& path) {
         rawprobe::RawCountFile::writeData(path, {QStringLiteral("VL1000-00042"), {{QStringLiteral("12"), QStringLiteral("TSH")}}});
       }},
      {"water test", "water.TST", [](const QString& path) { rawprobe::RawCountFile::writeQuoted(path, {"12/12/2026", "VL1000-00042"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, with the earlier file and a backup copy written before
    // the disk is filled.
    platform::testing::FullFolder full;
    const QString path = full.filePath(QLatin1String(c.file));
    writeFile(path, "the earlier file\r\n");
    const QString backup = ConfigTable::backupPathOf(path);
    writeFile(backup, "the backup copy\r\n");
    // The folder's entries before the write; a refused write must leave exactly these.
    const QStringList present = full.entries();
    full.fill();
    try {
      c.write(path);
      ADD_FAILURE() << "the failed write was not reported";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.number(), 75);
      EXPECT_TRUE(e.description().contains(path + QStringLiteral(": the disk is full"))) << e.description().toStdString();
    }
    // Neither the earlier file nor the backup copy was touched by the refused write.
    EXPECT_EQ(fileContent(path), QByteArray("the earlier file\r\n"));
    EXPECT_EQ(fileContent(backup), QByteArray("the backup copy\r\n"));
    EXPECT_EQ(full.entries(), present);

    // With room again, the same call goes through and changes the file.
    full.free();
    c.write(path);
    EXPECT_NE(fileContent(path), QByteArray("the earlier file\r\n"));
  }
}

// The diagnostics print-outs into a folder on a full disk: refused with the printer error naming the
// file and the reason, no partial PDF left; with room again both print.
TEST_F(ConfigFile, PrintOutsOnAFullDiskAreRefusedAndLeaveNoPartialPdf) {
  platform::testing::FullFolder full;
  // The print-outs go as PDF files to the folder named by PRINT_TO_FOLDER, here the full one.
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), full.path());
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  reporting::PageModel listing;
  listing.title = QStringLiteral("Diagnostics");
  listing.pages.emplace_back();
  const std::function<QString()> printouts[] = {
      [&] { return rawprobe::DiagnosticsPrinter::printImage(image, QStringLiteral("Diagnostics")); },
      [&] { return rawprobe::DiagnosticsPrinter::printListing(listing); },
  };
  // Filled before either print-out, so both are refused and each error names its PDF and the
  // reason.
  full.fill();
  for (const auto& print : printouts) {
    try {
      print();
      ADD_FAILURE() << "printed on a full disk";
    } catch (const platform::Error& e) {
      EXPECT_TRUE(e.description().startsWith(full.path())) << e.description().toStdString();
      EXPECT_TRUE(e.description().endsWith(QStringLiteral(".pdf cannot be written: the disk is full"))) << e.description().toStdString();
    }
  }
  // Neither refused print-out left a file behind.
  EXPECT_EQ(full.entries(), QStringList());
  full.free();
  // With room again, each print-out answers a path to a file that is not empty; two files in all.
  for (const auto& print : printouts) EXPECT_TRUE(QFileInfo(print()).size() > 0);
  EXPECT_EQ(full.entries().size(), 2);
}
