// The diagnostics window offscreen: selection and routing, the views, files, printing, the table's
// editing and exit, and errors that close the window without holding up the analyser's line.
#include "diagnostics/tests/rawprobefixture.h"
#include "programs/common/tests/cataloguewalk.h"

#include "platform/core/colorscheme.h"
#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/screenshotfolder.h"
#include "platform/core/testing/smalltmpfs.h"
#include "platform/db/connection.h"
#include "diagnostics/diagnosticsprinter.h"
#include "platform/reporting/reportoutput.h"
#include "platform/reporting/testing/silentprintservice.h"
#include "programs/common/windowstyle.h"

#include <QApplication>
#include <QDir>
#include <chrono>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>

using namespace rawprobe;
using rawprobe::testing::RawprobeFixture;

namespace {
instrument::typeTestResults measurement(int sample, int assay, int base, int step = 10) {
  instrument::typeTestResults r;
  r.nSampleNumber = static_cast<int16_t>(sample);
  r.nAssayNumber = static_cast<int16_t>(assay);
  r.lDarkCount = 20 + sample;
  r.lPreCount = 900 + sample;
  for (int k = 0; k < instrument::kPMTCounts; ++k) r.lPMTCount[k] = base + step * k;
  return r;
}

class Window : public RawprobeFixture {
 protected:
  bool publish(int32_t id, QVariant data) { return collab.OnPublisherEvent(id, data); }
  template <typename Record>
  bool publish(int32_t id, const Record& record) {
    QVariant data = QVariant::fromValue(record);
    return collab.OnPublisherEvent(id, data);
  }
};
}  // namespace

TEST_F(Window, SelectionChoosesTheViewAndTheMode) {
  collab.setSelection(QStringLiteral("pmtcount-V"));
  ASSERT_NE(window(), nullptr);
  EXPECT_TRUE(window()->isVisible());
  EXPECT_EQ(window()->Selection(), QStringLiteral("PMTCOUNT"));
  EXPECT_EQ(window()->visibleFrame(), QStringLiteral("fraDataT"));
  // The view's title is words, not the analyser's internal word.
  EXPECT_EQ(window()->gridTitle(), QStringLiteral("Photomultiplier counts"));
  EXPECT_EQ(window()->Mode(), QStringLiteral("V"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblSerialNum")), QString::fromLatin1(kSerial));
  frmDataT::unload();
  settle();

  collab.setSelection(QStringLiteral("ADJUST-R"));
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(window()->Selection(), QStringLiteral("TABLE"));
  EXPECT_FALSE(window()->isVisible());
  EXPECT_EQ(window()->Mode(), QStringLiteral("R"));
  // The first routed event shows it, on the table.
  EXPECT_TRUE(publish(instrument::CMESSAGE, instrument::typeConfigData{}));
  EXPECT_TRUE(window()->isVisible());
  EXPECT_EQ(window()->visibleFrame(), QStringLiteral("fraConfig"));

  EXPECT_THROW(collab.setSelection(QStringLiteral("V")), platform::Error);
}

TEST_F(Window, RoutingFollowsTheWordAndAlwaysAccepts) {
  collab.setSelection(QStringLiteral("BCODE-V"));
  instrument::typeTempData temps;
  temps.n35Temp = 1000;
  temps.n39Temp = 3000;
  EXPECT_TRUE(publish(instrument::TempInfo, temps));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblLumTemp")), QStringLiteral("N/A"));
  EXPECT_TRUE(publish(instrument::RawMessage, QVariant(QStringLiteral("sCD..."))));

  // A word of two characters only is empty: results go nowhere.
  collab.setSelection(QStringLiteral("XV"));
  EXPECT_EQ(window()->Selection(), QString());
  EXPECT_TRUE(publish(instrument::ResultInfo, measurement(1, 1, 100)));
  EXPECT_TRUE(window()->dataRows().isEmpty());

  // After Exit nothing is routed, and a new selection loads afresh in mode V.
  collab.setSelection(QStringLiteral("ADJ-R"));
  window()->cmdExit_Click();  // the restore question is cancelled: the window stays
  ASSERT_NE(window(), nullptr);
  answers = {QMessageBox::No};
  window()->cmdExit_Click();
  settle();
  EXPECT_EQ(window(), nullptr);
  for (int32_t id = instrument::ReagentVolume; id <= instrument::CMESSAGE; ++id) EXPECT_TRUE(publish(id, QVariant()));
  EXPECT_EQ(window(), nullptr);
  collab.setSelection(QStringLiteral("TEMPS-V"));
  EXPECT_EQ(window()->Mode(), QStringLiteral("V"));
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, QStringLiteral("Would you like to restore the original configurations?"));
  EXPECT_EQ(asked[0].title, QStringLiteral("System Configurations"));
}

TEST_F(Window, BackColourFollowsTheScheme) {
  for (const auto& [scheme, colour] : {std::pair{0, QColor(237, 242, 189)}, std::pair{1, QColor(237, 242, 189)},
                                       std::pair{2, QColor(204, 166, 183)}}) {
    SCOPED_TRACE(scheme);
    platform::SettingsStore::setValue(QString::fromLatin1(platform::ColorScheme::kSection),
                                      QString::fromLatin1(platform::ColorScheme::kKey), QString::number(scheme));
    collab.setSelection(QStringLiteral("TEMPS-V"));
    EXPECT_EQ(window()->backColor(), colour);
    // The programs' shared look: its font and a filled background.
    QWidget styled;
    common::applyWindowStyle(styled);
    EXPECT_EQ(window()->font(), styled.font());
    EXPECT_TRUE(window()->autoFillBackground());
    frmDataT::unload();
    settle();
  }
}

TEST_F(Window, RawCountsFillSaveAndReadBack) {
  setConfiguration(2, 1.0);
  db.execute(QStringLiteral("UPDATE Tests SET Tests_Name = 'Free T4 fast' WHERE Tests_ID = 2"));
  collab.setSelection(QStringLiteral("PMTCOUNT-V"));
  publish(instrument::ResultInfo, measurement(1, 1, 1000));
  publish(instrument::ResultInfo, measurement(2, 2, 2000));
  publish(instrument::ResultInfo, measurement(3, 77, 0, 0));
  const QList<QStringList> rows = window()->dataRows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].mid(0, 2), (QStringList{"1", "TSH"}));
  EXPECT_EQ(rows[0][3], QStringLiteral("2110"));  // mean 1055 times the hardware factor 2
  EXPECT_EQ(rows[0][7], QStringLiteral("42"));    // dark count 21 times 2
  EXPECT_EQ(rows[0][9], QStringLiteral("2000"));  // the first raw count times 2
  EXPECT_EQ(rows[1][1], QStringLiteral("Free T4 fast"));
  EXPECT_EQ(rows[2][1], QStringLiteral("None"));
  EXPECT_EQ(rows[2][4], QStringLiteral("-999"));  // no coefficient of variation without counts
  screenshot(QStringLiteral("rawcounts"));

  const QString path = dir.filePath(QStringLiteral("counts.PCT"));
  files = {path};
  window()->cmdSave_Click();
  ASSERT_TRUE(QFile::exists(path));
  // Saving again over it asks first; No chooses another name, which is cancelled.
  files = {path};
  answers = {QMessageBox::No};
  window()->cmdSave_Click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, QStringLiteral("The file counts.PCT already exists, do you want to replace it?"));
  EXPECT_EQ(asked[0].title, QStringLiteral("File Exists"));

  collab.setSelection(QStringLiteral("PMTCOUNT-V"));
  window()->ShowFrame();
  EXPECT_TRUE(window()->dataRows().isEmpty());
  files = {path};
  window()->cmdRetrieve_Click();
  EXPECT_EQ(window()->dataRows(), rows);
  EXPECT_EQ(window()->labelText(QStringLiteral("lblSerialNum")), QString::fromLatin1(kSerial));

  // The wrong extension and a missing file are refused with a word.
  files = {dir.filePath(QStringLiteral("counts.TXT")), dir.filePath(QStringLiteral("gone.PCT"))};
  window()->cmdRetrieve_Click();
  window()->cmdRetrieve_Click();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].text, QStringLiteral("Improper file format. Use PCT extension."));
  EXPECT_EQ(asked[2].text, QStringLiteral("The File Does Not Exist."));
  EXPECT_EQ(window()->dataRows(), rows);

  // The listing: eight lines a row, nine rows a page.
  window()->cmdPrint_Click();
  window()->waitForPrint();
  ASSERT_EQ(listings.size(), 1u);
  ASSERT_EQ(listings[0].pageCount(), 1);
  const QStringList lines = listings[0].pages[0].lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("Test Type : Free T4 fast")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Average CPS : 2110 CV : ") + rows[0][4]));
  // Each page says whose analyser it is about and which page it is.
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Lab: "))) << lines.first().toStdString();
  EXPECT_TRUE(lines.first().contains(QStringLiteral("Analyser serial number: ") + QString::fromLatin1(kSerial)))
      << lines.first().toStdString();
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral("Page 1 of 1"))) << lines.first().toStdString();
}

TEST_F(Window, WaterTestsInPairsAndTriples) {
  setConfiguration(2, 1.5);
  collab.setSelection(QStringLiteral("WATERTST-V"));
  EXPECT_EQ(window()->visibleFrame(), QStringLiteral("fraWaterTST"));
  publish(instrument::ResultInfo, measurement(1, 1, 1000));  // cleaned 1055
  EXPECT_EQ(window()->labelText(QStringLiteral("lblExtWater")), QStringLiteral("N/A"));
  publish(instrument::ResultInfo, measurement(2, 1, 100));  // cleaned 155
  EXPECT_EQ(window()->labelText(QStringLiteral("lblExtWater")), QStringLiteral("3165"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblSubstrateTST")), QStringLiteral("465"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblExtSub")), QStringLiteral("2700"));
  const QString path = dir.filePath(QStringLiteral("water.TST"));
  files = {path};
  window()->cmdSave_Click();
  publish(instrument::ResultInfo, measurement(3, 1, 50));  // a third starts a new pair
  window()->cmdWater_Click();
  EXPECT_EQ(window()->gridTitle(), QStringLiteral("Water test"));
  ASSERT_EQ(window()->dataRows().size(), 1);
  EXPECT_EQ(window()->dataRows()[0][0], QStringLiteral("3"));

  collab.setSelection(QStringLiteral("WATERTST-V"));
  window()->ShowFrame();
  files = {path};
  window()->cmdRetrieve_Click();
  EXPECT_EQ(window()->labelText(QStringLiteral("lblExtSub")), QStringLiteral("2700"));
  files = {path};
  collab.setSelection(QStringLiteral("WATERTPM-V"));
  window()->ShowFrame();
  for (int sample : {1, 2, 3}) publish(instrument::ResultInfo, measurement(sample, 1, sample * 100));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblPumpSub")), QString::number((255 - 355) * 3));
  screenshot(QStringLiteral("watertpm"));
}

TEST_F(Window, BarcodeListKeepsTheNewest99) {
  collab.setSelection(QStringLiteral("BCODE-V"));
  instrument::typeScreenData screen;
  for (int fill = 1; fill <= 13; ++fill) {
    for (int k = 0; k < instrument::kLoadChainPositions; ++k) screen.udtLoadChain[k] = {254, 0, static_cast<int16_t>(fill)};
    publish(instrument::ScreenInfo, screen);
  }
  const QStringList lines = window()->barcodeLines();
  ASSERT_EQ(lines.size(), 99);
  EXPECT_EQ(lines.first(), QStringLiteral("Sample Cup Number\t13"));
  EXPECT_EQ(lines.last(), QStringLiteral("Sample Cup Number\t1"));
  screen.udtLoadChain[0] = {240, 0, 0};
  screen.udtLoadChain[1] = {254, 0, 99};
  publish(instrument::ScreenInfo, screen);
  EXPECT_EQ(window()->barcodeLines().first(), QStringLiteral("Sample Cup Number\t13"));
  screenshot(QStringLiteral("barcodes"));
  window()->cmdPrint_Click();  // the picture of the window, not a listing
  window()->waitForPrint();
  EXPECT_EQ(printedImages, 1);
  EXPECT_TRUE(listings.empty());
}

TEST_F(Window, ConfigurationTableIsEditedThroughItsCells) {
  const QString path = useConfigFile(QStringLiteral("config"), QStringLiteral("Table.hex"));
  collab.setSelection(QStringLiteral("ADJUST-V"));
  instrument::typeConfigData record;
  record.nSteps[0] = 300;
  record.nExtra[0] = 7;
  publish(instrument::CMESSAGE, record);
  QTableWidget* grid = window()->configGrid();
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("LcPos"));
  EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("300"));
  EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("7"));

  QLineEdit* box = window()->configInput();
  grid->setCurrentCell(3, 1);
  EXPECT_TRUE(box->isVisible());
  // Letters are dropped; digits and the full stop pass.
  box->clear();
  for (const QString& key : {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("7")}) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
    QApplication::sendEvent(box, &press);
  }
  EXPECT_EQ(box->text(), QStringLiteral("12.7"));
  grid->setCurrentCell(3, 2);  // leaving the cell stores what the cell then shows
  EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("13"));
  EXPECT_EQ(window()->configTable().step(3), 13);
  box->setText(QStringLiteral("256"));
  grid->setCurrentCell(4, 2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, QStringLiteral("Please enter a value less than 256 or greater than or equal to 0."));
  EXPECT_EQ(window()->configTable().extra(3), 0);
  // The name column takes no edit.
  grid->setCurrentCell(5, 0);
  EXPECT_FALSE(box->isVisible());
  screenshot(QStringLiteral("configtable"));

  window()->cmdSave_Click();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith(":2081800001"));
  window()->cmdPrint_Click();
  window()->waitForPrint();
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_TRUE(listings[0].pages[0].lines().contains(QStringLiteral("3 McPos 13 0")));
}

// Blank cells are no table: Save refuses, says why and leaves the configuration file as it was, until
// the analyser has sent a table or a cell was edited. A view set up anew is blank again.
TEST_F(Window, TheTableIsSavedOnlyOnceReceivedOrEdited) {
  const QString path = useConfigFile(QStringLiteral("config"), QStringLiteral("Table.hex"));
  const auto contents = [&] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  QFile original(path);
  ASSERT_TRUE(original.open(QIODevice::WriteOnly));
  original.write("the analyser's own table");
  original.close();
  const QString refusal = QStringLiteral("Nothing was saved: no configuration table has been received from the analyser or "
                                         "edited yet, and the configuration file is kept as it is.");
  const struct {
    const char* name;
    std::function<void()> before;  // what happens on the freshly set up view before Save
    const char* written;           // how the file begins after Save; nullptr: Save refused
  } cases[] = {
      {"blank", [] {}, nullptr},
      {"a cell edited",
       [this] {
         window()->configGrid()->setCurrentCell(3, 1);
         window()->configInput()->setText(QStringLiteral("12"));
         window()->configGrid()->setCurrentCell(3, 2);
       },
       ":2081800000"},
      {"a table received",
       [this] {
         instrument::typeConfigData record;
         record.nSteps[0] = 300;
         publish(instrument::CMESSAGE, record);
       },
       ":2081800001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    collab.setSelection(QStringLiteral("ADJUST-V"));
    ASSERT_NE(window(), nullptr);
    c.before();
    const QByteArray before = contents();
    asked.clear();
    window()->cmdSave_Click();
    if (c.written) {
      EXPECT_TRUE(asked.empty());
      EXPECT_TRUE(contents().startsWith(c.written)) << contents().left(40).toStdString();
      // Position 3 as edited: its low byte 12 (0C) in the record of the low bytes.
      if (QByteArray(c.written).endsWith("00")) {
        EXPECT_TRUE(contents().contains(":2081C0000000000C")) << contents().toStdString();
      }
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].text, refusal);
      EXPECT_EQ(contents(), before);
    }
  }
  // Set up anew (a new selection of the view), the blank view refuses again.
  collab.setSelection(QStringLiteral("ADJUST-V"));
  const QByteArray saved = contents();
  asked.clear();
  window()->cmdSave_Click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, refusal);
  EXPECT_EQ(contents(), saved);
}

// A name typed without the view's extension after its last dot is saved with it, so that Retrieve's
// dialog lists it and takes it back; a name with the extension keeps it.
TEST_F(Window, SaveAddsTheViewsExtensionToANameThatDoesNotEndWithIt) {
  const struct {
    const char* selection;
    const char* typed;
    const char* written;
  } cases[] = {{"PMTCOUNT-V", "pmt1", "pmt1.PCT"}, {"WATERTST-V", "water", "water.TST"}, {"DARKCNT-V", "dark.DCT", "dark.DCT"},
               {"PMTCOUNT-V", "run.7/pmt2", "run.7/pmt2.PCT"}, {"PMTCOUNT-V", "run.14dec", "run.14dec.PCT"},
               {"V1TEST-V", "first.txt", "first.txt.V1T"}, {"PMTCOUNT-V", "kept.pct", "kept.pct"},
               {"PMTCOUNT-V", "testPCT", "testPCT.PCT"},       {"WATERTST-V", "waterTST", "waterTST.TST"}};
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("run.7")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    collab.setSelection(QString::fromLatin1(c.selection));
    ASSERT_NE(window(), nullptr);
    if (window()->visibleFrame() == QLatin1String("fraDataT")) publish(instrument::ResultInfo, measurement(1, 1, 1000));
    const QList<QStringList> rows = window()->dataRows();
    files = {dir.filePath(QString::fromLatin1(c.typed))};
    window()->cmdSave_Click();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.written))));
    // Retrieve's dialog lists the file by its pattern ("*.PCT").
    const QString pattern = frmDataT::GetExtension(window()->Selection()).section(QLatin1Char('|'), 1);
    EXPECT_TRUE(QDir::match(pattern, QFileInfo(QString::fromLatin1(c.written)).fileName())) << pattern.toStdString();
    if (QString::fromLatin1(c.typed) != QString::fromLatin1(c.written)) {
      EXPECT_FALSE(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.typed))));
    }
    if (window()->visibleFrame() != QLatin1String("fraDataT")) continue;
    window()->ShowFrame();
    files = {dir.filePath(QString::fromLatin1(c.written))};
    asked.clear();
    window()->cmdRetrieve_Click();
    EXPECT_TRUE(asked.empty()) << asked.front().text.toStdString();
    EXPECT_EQ(window()->dataRows(), rows);
  }
}

TEST_F(Window, EveryViewIsTitledAsTheWindowHeadsIt) {
  // Print-outs are named after viewTitle: it must be the heading a person sees over the view.
  for (const char* word : {"BKCNDCNT", "DARKCNT", "LUMTEST4", "LUMTEST5", "PMTCOUNT", "V1TEST", "V2TEST", "V4TEST", "TEMPS",
                           "BCODE", "BCODETST", "RBCODE", "WATERTST", "WATERTPM", "ADJUST"}) {
    SCOPED_TRACE(word);
    collab.setSelection(QString::fromLatin1(word) + QStringLiteral("-V"));
    ASSERT_NE(window(), nullptr);
    const QString title = frmDataT::viewTitle(window()->Selection());
    EXPECT_FALSE(title.startsWith(QStringLiteral("Raw counts"))) << title.toStdString();
    QStringList headings;
    const QWidget* frame = window()->findChild<QWidget*>(window()->visibleFrame());
    ASSERT_NE(frame, nullptr);
    for (const QLabel* label : frame->findChildren<QLabel*>()) {
      if (label->isVisible() && label->font().pointSizeF() > 14) headings << label->text();
    }
    EXPECT_EQ(headings, QStringList{title});
  }
}

// Read in German and in French, every text each view shows (its heading, captions, column headings and
// buttons) is a text of the catalogue, or data (the serial number, counts, dates and temperatures).
TEST_F(Window, EveryViewsTextsAreCatalogueTextsInGermanAndInFrench) {
  for (const int32_t language : common::testsupport::kWalkedLanguages) {
    SCOPED_TRACE(language);
    const common::testsupport::SpokenLanguage spoken(language);
    const common::testsupport::CatalogueWalk walk(language, {QString::fromLatin1(kSerial)});
    for (const char* word : {"PMTCOUNT", "TEMPS", "BCODE", "RBCODE", "WATERTST", "WATERTPM", "ADJUST"}) {
      SCOPED_TRACE(word);
      frmDataT::unload();
      settle();
      collab.setSelection(QString::fromLatin1(word) + QStringLiteral("-V"));
      ASSERT_NE(window(), nullptr);
      EXPECT_EQ(walk.said(*window()), "");
    }
  }
  frmDataT::unload();
  settle();
}

TEST_F(Window, AnErrorClosesTheWindowAfterTheEventReturns) {
  setConfiguration(1000, 1.0);
  collab.setSelection(QStringLiteral("PMTCOUNT-V"));
  // 3,000,000 times 1000 does not fit a Long.
  EXPECT_TRUE(publish(instrument::ResultInfo, measurement(1, 1, 3000000)));
  EXPECT_TRUE(toldErrors.isEmpty());  // nothing waits for the user inside the event
  EXPECT_EQ(window(), nullptr);
  ASSERT_EQ(eventLog.size(), 1);
  EXPECT_TRUE(eventLog[0].startsWith(QStringLiteral("6 ")));
  EXPECT_TRUE(eventLog[0].contains(QStringLiteral("frmDataT::FillDataForm|frmDataT::FillDataObject")));
  settle();
  ASSERT_EQ(toldErrors.size(), 1);
  EXPECT_TRUE(toldErrors[0].startsWith(QStringLiteral("Error number 6 occurred in ")));
  EXPECT_TRUE(toldErrors[0].endsWith(QStringLiteral(" .")));
  // Later events are ignored until a new selection.
  EXPECT_TRUE(publish(instrument::ResultInfo, measurement(1, 1, 1)));
  EXPECT_EQ(window(), nullptr);
}

// Saves and print-outs onto a full disk, each action of the window in turn: the window says which file
// could not be written and why, the event log gets a row with that description, and the window stays
// open for another try.
TEST_F(Window, ASaveOrPrintOutOnAFullDiskIsToldLoggedAndLeavesTheWindowOpen) {
  platform::testing::SmallTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), db.errorsPath());
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_DIR"), disk.path() + QLatin1Char('/'));
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_FILE"), QStringLiteral("Table.hex"));
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), disk.path());
  frmDataT::prompts().printListing = [](const reporting::PageModel& model) { return DiagnosticsPrinter::printListing(model); };
  frmDataT::prompts().printImage = [](const QImage& image, const QString& title) {
    return DiagnosticsPrinter::printImage(image, title);
  };
  ASSERT_GT(disk.fill(), 0);
  const auto eventRows = [&] {
    return platform::db::Connection::open(db.errorsPath())
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors"))
        .toInt();
  };
  const struct {
    const char* selection;
    bool save;
    const char* file;  // the file or folder the message names
  } cases[] = {
      {"TABLE-V", true, "Table.hex"},  {"PMTCOUNT-V", true, "counts.PCT"}, {"TABLE-V", false, ""},
      {"PMTCOUNT-V", false, ""},       {"TEMPS-V", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.selection) + (c.save ? " save" : " print"));
    collab.setSelection(QString::fromLatin1(c.selection));
    ASSERT_NE(window(), nullptr);
    toldErrors.clear();
    eventLog.clear();
    const int rowsBefore = eventRows();
    files = {disk.filePath(QString::fromLatin1(c.file))};
    // The table view saves a table the analyser has sent.
    if (c.save && c.selection == std::string_view("TABLE-V")) publish(instrument::CMESSAGE, instrument::typeConfigData{});
    if (c.save) {
      window()->cmdSave_Click();
    } else {
      window()->cmdPrint_Click();
      window()->waitForPrint();
    }
    settle();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    ASSERT_EQ(toldErrors.size(), 1);
    const QString told = toldErrors.first();
    EXPECT_TRUE(told.startsWith(c.save ? QStringLiteral("The data could not be saved: ")
                                       : QStringLiteral("The print-out could not be made: ")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(disk.filePath(QString::fromLatin1(c.file)))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("the disk is full"))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("The error is written to the event log; the window stays open.")))
        << told.toStdString();
    ASSERT_EQ(eventRows(), rowsBefore + 1);
    const auto row = platform::db::Connection::open(db.errorsPath())
                         ->scalar(QStringLiteral("SELECT Source || '#' || AdditionalString FROM ZEPErrors ORDER BY rowid DESC LIMIT 1"))
                         .toString();
    EXPECT_TRUE(row.contains(c.save ? QStringLiteral("frmDataT::cmdSave_Click#") : QStringLiteral("frmDataT::cmdPrint_Click#")))
        << row.toStdString();
    EXPECT_TRUE(told.contains(row.section(QLatin1Char('#'), 1))) << row.toStdString();
    EXPECT_EQ(eventLog.size(), 1);
  }
}

// Print-outs where the printer choice cannot take pages, or asks a print service that never answers:
// a print folder that cannot be made is named with the reason; a silent service is asked off the
// window's thread, which stays live, and the window says where the pages went and why there.
TEST_F(Window, APrintOutSaysWhyNoPrinterOrWhyTheFolderAndNeverWaitsOnTheWindowsThread) {
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), db.errorsPath());
  frmDataT::prompts().printListing = [](const reporting::PageModel& model) { return DiagnosticsPrinter::printListing(model); };
  frmDataT::prompts().printImage = [](const QImage& image, const QString& title) { return DiagnosticsPrinter::printImage(image, title); };
  QFile blocker(dir.filePath(QStringLiteral("a-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString unmakeable = blocker.fileName() + QStringLiteral("/prints");
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), unmakeable);
  collab.setSelection(QStringLiteral("TABLE-V"));
  ASSERT_NE(window(), nullptr);
  window()->cmdPrint_Click();
  settle();
  ASSERT_EQ(toldErrors.size(), 1);
  EXPECT_TRUE(toldErrors[0].contains(QStringLiteral("no printer can take the pages: the print folder %1 cannot be made: Not a directory")
                                         .arg(unmakeable)))
      << toldErrors[0].toStdString();

  const reporting::testing::SilentPrintService service;
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  const QString printouts = service.printouts();
  collab.setSelection(QStringLiteral("TEMPS-V"));
  ASSERT_NE(window(), nullptr);
  const auto clicked = std::chrono::steady_clock::now();
  window()->cmdPrint_Click();
  // The window's thread did not wait on the silent service.
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(2));
  EXPECT_TRUE(window()->isPrinting());
  settle();
  EXPECT_EQ(service.scheduler().unanswered(), 1);
  const QStringList files = QDir(printouts).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
  ASSERT_FALSE(files.isEmpty());
  ASSERT_EQ(toldDone.size(), 1) << toldErrors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(toldDone[0].toStdString(), (QStringLiteral("Printed to ") + QDir(printouts).filePath(files[0]) + service.why()).toStdString());
  // Named after the view it shows.
  EXPECT_TRUE(files[0].startsWith(reporting::ReportOutput::fileNamePart(frmDataT::viewTitle(QStringLiteral("TEMPS")))))
      << files[0].toStdString();
}

TEST_F(Window, ExitInModeRRestoresTheBackupOnYes) {
  const QString path = useConfigFile(QStringLiteral("cfg.d"), QStringLiteral("Table.hex"));
  QFile current(path), backup(QFileInfo(path).dir().filePath(QStringLiteral("Table.tmp")));
  ASSERT_TRUE(current.open(QIODevice::WriteOnly));
  current.write("edited");
  current.close();
  ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
  backup.write("original");
  backup.close();
  collab.setSelection(QStringLiteral("ADJUST-R"));
  answers = {QMessageBox::Yes};
  window()->cmdExit_Click();
  settle();
  EXPECT_EQ(window(), nullptr);
  ASSERT_TRUE(current.open(QIODevice::ReadOnly));
  EXPECT_EQ(current.readAll(), QByteArray("original"));
  EXPECT_FALSE(backup.exists());
}

TEST_F(Window, ALoadThatCannotReadTheConfigurationEndsInTheErrorChannel) {
  db.removeMainPathSetting();
  collab.setSelection(QStringLiteral("TEMPS-V"));
  EXPECT_EQ(window(), nullptr);
  ASSERT_EQ(eventLog.size(), 1);
  EXPECT_TRUE(eventLog[0].contains(QStringLiteral("|VLXConfig::Bind|frmDataT::Form_Load"))) << eventLog[0].toStdString();
  settle();
  EXPECT_EQ(toldErrors.size(), 1);
}

TEST_F(Window, DataListingStartsAPageAfterEveryNinthRow) {
  collab.setSelection(QStringLiteral("DARKCNT-V"));
  for (int sample = 1; sample <= 10; ++sample) publish(instrument::ResultInfo, measurement(sample, 1, 100));
  const reporting::PageModel listing = window()->dataListing();
  ASSERT_EQ(listing.pageCount(), 2);
  EXPECT_TRUE(listing.pages[1].lines().contains(QStringLiteral("Sample Number : 10")));
  EXPECT_EQ(frmDataT::GetExtension(window()->Selection()), QStringLiteral("(*.DCT)|*.DCT"));
  EXPECT_EQ(frmDataT::GetExtension(QStringLiteral("ANYTHING")), QStringLiteral("(*.GDT)|*.GDT"));
}

// The window is laid out: its views, their grids and the buttons follow the window's size instead of
// keeping to the window's top-left corner. Screenshots at both sizes go to the screenshot folder.
TEST_F(Window, TheContentFollowsTheWindowsSize) {
  collab.setSelection(QStringLiteral("PMTCOUNT-V"));
  ASSERT_NE(window(), nullptr);
  for (int sample = 1; sample <= 3; ++sample) publish(instrument::ResultInfo, measurement(sample, 1, 100));
  const struct {
    QSize size;
    const char* shot;
  } sizes[] = {{QSize(1100, 800), "vl-diagnostics-1100x800.png"}, {QSize(1700, 1150), "vl-diagnostics-1700x1150.png"}};
  QRect grids[2], exits[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(sizes[i].shot);
    window()->resize(sizes[i].size);
    settle();
    ASSERT_EQ(window()->size(), sizes[i].size);
    auto* grid = window()->findChild<QTableWidget*>(QStringLiteral("gridData"));
    auto* exit = window()->findChild<QPushButton*>(QStringLiteral("cmdExit"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(exit, nullptr);
    grids[i] = QRect(grid->mapTo(window(), QPoint(0, 0)), grid->size());
    exits[i] = QRect(exit->mapTo(window(), QPoint(0, 0)), exit->size());
    // Everything lies inside the window, and the grid and the buttons reach towards its far edges.
    EXPECT_LE(grids[i].right(), sizes[i].size.width());
    EXPECT_GT(grids[i].width(), sizes[i].size.width() / 2);
    EXPECT_GT(grids[i].height(), sizes[i].size.height() / 3);
    EXPECT_LE(exits[i].bottom(), sizes[i].size.height());
    EXPECT_GT(exits[i].right(), sizes[i].size.width() * 3 / 4);
    EXPECT_GT(exits[i].bottom(), sizes[i].size.height() * 3 / 4);
    window()->grab().save(platform::testing::screenshotPath(QString::fromLatin1(sizes[i].shot)));
  }
  const QSize grown = sizes[1].size - sizes[0].size;
  EXPECT_GT(grids[1].width() - grids[0].width(), grown.width() / 2);
  EXPECT_GT(grids[1].height() - grids[0].height(), grown.height() / 2);
  EXPECT_GT(exits[1].right() - exits[0].right(), grown.width() / 2);
  EXPECT_GT(exits[1].bottom() - exits[0].bottom(), grown.height() / 2);
  // The other views are laid out too: the reagent positions fill their frame.
  collab.setSelection(QStringLiteral("RBCODE-V"));
  settle();
  auto* positions = window()->findChild<QFrame*>(QStringLiteral("fraReagentPositions"));
  ASSERT_NE(positions, nullptr);
  EXPECT_GT(positions->width(), sizes[1].size.width() / 2);
  window()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-diagnostics-reagents.png")));
  for (const char* word : {"TEMPS-V", "WATERTPM-V"}) {
    collab.setSelection(QLatin1String(word));
    settle();
    window()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-diagnostics-%1.png").arg(QString::fromLatin1(word).left(5).toLower())));
  }
}

// The buttons keep their own strip under the views on a small screen, a common one, a large one and at
// the smallest size the window allows: no button lies over the grid (or over any view), none is cut
// narrower than its text, and everything stays inside the window.
TEST_F(Window, ButtonsNeverLieOverTheGridAtScreenSizes) {
  collab.setSelection(QStringLiteral("PMTCOUNT-V"));
  ASSERT_NE(window(), nullptr);
  settle();
  const QSize smallest = window()->minimumSize();
  // The smallest allowed size fits the smallest screen the window is used on.
  EXPECT_LE(smallest.width(), 900);
  EXPECT_LE(smallest.height(), 600);
  const struct {
    const char* word;
    const char* grid;
  } views[] = {{"PMTCOUNT-V", "gridData"}, {"TABLE-V", "gridConfig"}, {"WATERTPM-V", nullptr}, {"TEMPS-V", nullptr},
               {"RBCODE-V", nullptr}};
  const QSize sizes[] = {smallest, QSize(900, 600), QSize(1024, 768), QSize(1920, 1080)};
  auto within = [this](const QWidget* widget) { return QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size()); };
  for (const auto& view : views) {
    collab.setSelection(QLatin1String(view.word));
    if (view.word == std::string_view("PMTCOUNT-V"))
      for (int sample = 1; sample <= 12; ++sample) publish(instrument::ResultInfo, measurement(sample, 1, 100));
    for (const QSize& size : sizes) {
      SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(QLatin1String(view.word)).arg(size.width()).arg(size.height()).toStdString());
      window()->resize(size);
      settle();
      ASSERT_EQ(window()->size(), size);
      const QRect whole(QPoint(0, 0), size);
      auto* frames = window()->findChild<QStackedWidget*>(QStringLiteral("stkFrames"));
      ASSERT_NE(frames, nullptr);
      const QRect viewArea = within(frames);
      EXPECT_TRUE(whole.contains(viewArea));
      QRect grid;
      if (view.grid) {
        auto* table = window()->findChild<QTableWidget*>(QLatin1String(view.grid));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(table->isVisible());
        grid = within(table);
        EXPECT_TRUE(viewArea.contains(grid));
        // Some rows of the grid show at every size.
        EXPECT_GT(table->viewport()->height(), 3 * table->verticalHeader()->defaultSectionSize());
      }
      int shown = 0;
      for (QPushButton* button : window()->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^cmd[A-Z][a-z]+$")))) {
        if (!button->isVisible()) continue;
        ++shown;
        const QRect place = within(button);
        EXPECT_TRUE(whole.contains(place)) << button->objectName().toStdString();
        EXPECT_FALSE(place.intersects(viewArea)) << button->objectName().toStdString();
        if (view.grid) {
          EXPECT_FALSE(place.intersects(grid)) << button->objectName().toStdString();
        }
        EXPECT_GE(place.width(), button->sizeHint().width()) << button->objectName().toStdString();
      }
      EXPECT_GE(shown, 2);
      if (view.grid)
        window()->grab().save(platform::testing::screenshotPath(
            QStringLiteral("vl-diagnostics-%1-%2x%3.png").arg(QLatin1String(view.grid)).arg(size.width()).arg(size.height())));
    }
  }
}
