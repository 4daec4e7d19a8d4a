#pragma once
// The diagnostics window: one per process, shared by every GetDataCollab. It shows one of seven views
// by its selection word (raw counts, the two water tests, temperatures, barcode reads, the reagent
// carousel, the configuration table), fills them from the analyser's records, saves and reads result
// files, prints, and edits and writes the analyser's configuration table.
//
// Errors end in ErrorChannel: the event log entry, the message and the closed window. The message is
// shown once control is back in the event loop, never inside the routing of an analyser event: the
// analyser line's handler must return to read the next message. A save or a print-out that fails is
// the exception: the window tells why and stays open, as the person can free room and try again.
#include "diagnostics/configtable.h"
#include "diagnostics/dataresults.h"
#include "diagnostics/viewtexts.h"
#include "instrument/datatype.h"
#include "platform/core/error.h"
#include "platform/reporting/pagemodel.h"

#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace platform {
class Error;
}

namespace rawprobe {

class VLXConfig;
class TestNames;

// The questions, messages and file choices of the window: dialogs by default; tests answer them.
struct DiagnosticsPrompts {
  // A modal question or message from a button or a cell of the window itself.
  std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons)>
      ask;
  // The file to save to (save true) or to read; the empty text when the user cancelled.
  std::function<QString(bool save, const QString& title, const QString& filter)> chooseFile;
  // The message of an error (one that closed the window, or a failed save or print-out), shown
  // without blocking.
  std::function<void(const QString& title, const QString& text)> tellError;
  // A non-modal word that an action is done (where a print-out went).
  std::function<void(const QString& title, const QString& text)> tellDone;
  // Print-outs; each answers where the pages went.
  std::function<QString(const reporting::PageModel&)> printListing;
  std::function<QString(const QImage&, const QString& title)> printImage;

  static DiagnosticsPrompts dialogs();
};

class frmDataT : public QWidget {
 public:
  // The window, loaded when it is not (a load error unloads it again: then nullptr).
  static frmDataT* load();
  // The window when it is loaded, else nullptr.
  static frmDataT* loaded();
  // Unloads the window with every error ignored (tests, host shutdown).
  static void unload();
  // How the window asks and tells; shared by every load.
  static DiagnosticsPrompts& prompts();

  ~frmDataT() override;
  // Whether a print-out is being made: off the window's thread, which stays live meanwhile.
  bool isPrinting() const { return m_printing; }
  // Waits until the print-out under way is made, then says where it went or why not.
  void waitForPrint();

  QString Selection() const { return m_selection; }
  void setSelection(const QString& word) { m_selection = word; }
  QString Mode() const { return m_mode; }
  void setMode(const QString& mode) { m_mode = mode; }

  // Shows the window; a window that was hidden sets up its view first.
  void showWindow();
  // Shows the window and brings it to the front, as the host does for a new selection: the view of
  // the selection word is set up anew.
  void activateWindow();
  // Sets up the view of the current selection word.
  void ShowFrame();

  void FillDataObject(const instrument::typeTestResults& record);
  void FillTemperatureForm(const instrument::typeTempData& record);
  void FillBarcodeForm(const instrument::typeScreenData& record);
  void FillReagentForm(const instrument::typeReagentCarousel& record);
  void FillCMessage(const instrument::typeConfigData& record);
  void ErrorChannel(int32_t lNumber, const QString& sSource, const QString& sAddition);

  // The buttons.
  void cmdSave_Click();
  void cmdRetrieve_Click();
  void cmdPrint_Click();
  void cmdExit_Click();
  void cmdWater_Click();

  static QString GetExtension(const QString& word);
  // Whether a file name ends with the view's extension (letter case aside): Retrieve takes only such a
  // file, and Save adds the extension to any other name.
  static bool hasViewExtension(const QString& path, const QString& word);
  // The heading the window shows over the view of a selection word ("PMTCOUNT": "Photomultiplier counts",
  // "TEMPS": "TEMPERATURE"); print-outs are named after it.
  static QString viewTitle(const QString& word);

  // What the views hold, for the listings and for tests.
  QList<QStringList> dataRows() const;   // grid columns 1 to 21 of each data row
  QString gridTitle() const;
  QString visibleFrame() const;           // the object name of the frame in front
  const ConfigTable& configTable() const { return m_table; }
  QTableWidget* configGrid() const { return m_gridConfig; }
  QLineEdit* configInput() const { return m_txtInput; }
  QStringList barcodeLines() const;
  QString labelText(const QString& objectName) const;
  QColor backColor() const;

  reporting::PageModel dataListing() const;
  reporting::PageModel tableListing() const;

 private:
  // Runs `print` (a print-out's pages to the printer, answering where they went) on a worker; the
  // window says where they went, or why not, when it is done.
  void printOffThread(std::function<QString()> print);
  void printEnded();
  struct PrintOutcome {
    QString where;
    std::optional<platform::Error> error;
  };
  QFutureWatcher<std::shared_ptr<PrintOutcome>> m_printWatcher;
  bool m_printing = false;  // from the command until what it did is told
  frmDataT();
  void Form_Load();
  void ReleaseDataForm();
  void buildWindow();
  QWidget* addFrame(const QString& name, const QString& title);
  void buildDataFrame();
  void buildWaterFrames();
  void buildTempFrame();
  void buildBarcodeFrame();
  void buildReagentFrame();
  void buildConfigFrame();
  void applyBackColor(const QColor& color);

  void resetDataGrid();
  void resetConfigGrid();
  void FillDataForm(const DataResults& results);
  void FillTSTForm();
  void FillTPMForm();
  void GetData(const QString& path);
  void saveFile(const QString& path);
  QString generalDate(double dayCount) const;
  int32_t wholeProduct(int32_t value) const;
  std::optional<QString> testName(int32_t id);
  // A temperature reading, marked when it lies outside its normal range.
  void setReading(const QString& objectName, const QString& text, bool outside, const TemperatureRange& range);
  void setLabel(const QString& objectName, const QString& text);

  void gridConfig_RowColChange(int row, int column);
  void gridConfig_LeaveCell(int row, int column);
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Runs one procedure of the window; an error leaves through the error channel with its name.
  template <typename Body>
  void trapped(const char* procedure, Body&& body);
  // Runs a save or a print-out: its failure (a full disk, a folder that cannot be written) is written
  // to the event log and told with its file and reason, and the window stays open.
  template <typename Body>
  void keptOpen(const char* procedure, int32_t failedText, Body&& body);
  void tellFailure(int32_t failedText, const platform::Error& error);
  // Writes the entry to the application event log and a row to the event log database; answers
  // whether the row got there.
  static bool logEvent(int32_t lNumber, const QString& sSource, const QString& sText);

  QString m_selection;
  QString m_mode;
  int32_t m_hardwareFactor = 0;
  double m_pmtMultiplier = 0.0;
  std::unique_ptr<VLXConfig> m_config;
  std::unique_ptr<TestNames> m_testNames;
  QList<int32_t> m_tstValues;
  QList<int32_t> m_tpmValues;
  QList<DataResults> m_waterResults;
  ConfigTable m_table;
  bool m_unloading = false;

  QStackedWidget* m_frames = nullptr;
  QLabel* m_lblSerialNum = nullptr;
  QLabel* m_lblGetData = nullptr;
  QTableWidget* m_gridData = nullptr;
  QTableWidget* m_gridConfig = nullptr;
  QLineEdit* m_txtInput = nullptr;
  QListWidget* m_lstBarcode = nullptr;
  QPushButton* m_cmdSave = nullptr;
  QPushButton* m_cmdRetrieve = nullptr;
  QPushButton* m_cmdPrint = nullptr;
  QPushButton* m_cmdExit = nullptr;
};

}  // namespace rawprobe
