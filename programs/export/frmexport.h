#pragma once
// The export screen: the user chooses the date and time range, the data type (all, patients, adjustors,
// controls, verifiers), one test or all, the sort order of patient rows and the export method (screen,
// text file, printer) with the file name and the field delimiter; Export gathers the rows and shows them
// in the paged view, writes the file or prints them (the file's write and the print off the window's
// thread, the window saying what it does meanwhile). The screen follows removable drives (Eject,
// arrival and removal). Started for the host, it reports closing, enabling, help requests and fatal
// errors through its signals (CloseForm, FormEnabled, DisplayHelpMenu, FatalError) instead of ending
// the program.
//
// Messages go through the shared message form, not modal: the screen is disabled until the message is
// answered or times out. A drive message never replaces an open replace question: it waits for the
// answer. The file name chosen in the save panel cannot leave the chosen folder.
//
// An error that a handler does not answer ends in the fatal-error path: standalone the fatal message,
// then the screen closes (which ends the program); for the host, the signal FatalError, and the screen
// unloads itself (deleteLater), so an owner keeps it on the heap behind a QPointer (ExportScreen).
//
// Controls: lblTitle, fraExport, fraDateTimeRange, SScmdDateTime, lblDateTime, fraDataType,
// SSpnlDataTypeOption0..4, fraExportMethod, SSpnlExportMethodOption0..2, fraPatientSort, SSpnPatientSort0..1,
// fraFileInfo, lblFileName, txtFileName, SScmdChangeFilename, lblFieldDelimiter, optDelimiter0..1,
// lblTestList, mlstTests, SScmdUp, SScmdDown, SScmdExport, SScmdEjectUSB, SScmdClose, SSpnlSaveToFile,
// lblSaveToFile, lblFolder, lblCurrentFolder, lblDriveList, drvList, lblDirectoryList, DirList, lblFileList, FilList, lblSaveFileName,
// txtSaveFileName, SScmdOK, SScmdCancel, mnuMainHelp, mnuHelp.
#include "programs/common/frmdaterange.h"
#include "programs/common/frmmessage.h"
#include "programs/export/exportfile.h"
#include "programs/export/exportrowgatherer.h"
#include "platform/reporting/printerchoice.h"
#include "reports/reportrecords.h"

#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

namespace platform {
class Error;
}

namespace outfeed {

class IRemovableDrives;
class frmExportView;
struct RemovableDrive;

class frmExport : public QWidget {
  Q_OBJECT

 public:
  // The program's fatal message (modal, critical, titled "Fatal Error"), also shown by a failing start.
  static void ShowFatalMessage(int32_t lNumber, const QString& sSource, const QString& sAddition);
  enum class StartedBy { User, Host };
  // `drives` may be null (no drive support). Started by the user the screen loads at once; started for
  // the host it loads on Load(), once its owner has connected to its signals and so hears a failing load.
  frmExport(StartedBy startedBy, IRemovableDrives* drives, std::unique_ptr<IResultFormatter> formatter = nullptr,
            QWidget* parent = nullptr);
  ~frmExport() override;
  // Runs the form's load (captions, tests, drives) once; later calls do nothing.
  void Load();

  static QString DefaultFileName();

  // Handlers and procedures, also called by tests in place of clicks.
  void UpdateTestList();
  void SSpnlDataTypeOption_Click(int index);
  void SSpnlExportMethodOption_Click(int index);
  void SSpnPatientSort_Click(int index);
  void optDelimiter_Click(int index);
  void SScmdUp_Click();
  void SScmdDown_Click();
  void SScmdDateTime_Click();
  void SScmdChangeFilename_Click();
  void drvList_Click(int index);
  void DirList_Click(const QString& folder);
  void FilList_Click(const QString& file);
  void SScmdOK_Click();
  void SScmdCancel_Click();
  void SScmdExport_Click();
  void SScmdEjectUSB_Click();
  void SScmdClose_Click();
  void ShowHelpMenu(QWidget* control, int32_t helpId);
  void mnuHelp_Click();

  // The date-range form's events.
  void SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll);
  void SelectionCancelled();
  void FormError(int32_t lNumber, const QString& sSource, const QString& sDescription);

  // State the tests look at.
  const ExportSelection& selection() const { return m_selection; }
  int32_t exportMethod() const { return m_nExportMethod; }
  const QString& delimiter() const { return m_sDelimiter; }
  const QString& lastMessage() const { return m_sMessage; }
  bool overwriteConfirmed() const { return m_bOverwriteConfirmed; }
  common::frmMessage* message() const { return m_frmMessage; }
  common::frmDateRange* dateRange() const { return m_frmDateTime; }
  frmExportView* view() const { return m_frmExportView.get(); }
  QString fileName() const;
  QString saveFolder() const { return m_saveFolder; }
  int queuedMessages() const { return static_cast<int>(m_queued.size()); }
  // Answers the message on show as its button would.
  void answerMessage(int32_t nButton);
  // Whether an Export is gathering its rows, writing its file or printing them (on a worker thread).
  bool isExporting() const { return m_exporting; }

 signals:
  // An Export's rows were gathered and handed on (shown, written or printed), or it failed; for a
  // file, once the write has ended (again after a Yes to the replace); for the printer, once the print
  // has ended.
  void exportFinished();
  // For the host only: Close was pressed; the screen enabled (True) or disabled (False) itself because a
  // message or the date-range form opened over it or closed; the help entry of the pop-up menu was
  // chosen on the control with HelpID; an error ended the screen (the screen then unloads itself).
  void CloseForm();
  void FormEnabled(bool bValue);
  void DisplayHelpMenu(int32_t HelpID);
  void FatalError(int32_t lNumber, const QString& sSource, const QString& sAddition);

 protected:
  // Writes the file; runs on a worker thread, so it touches nothing of the window.
  virtual ExportFileOutcome writeFile(const QString& sFileName, const QList<docuforge::udtExport>& records,
                                      const QString& sDelimiter, bool bOverwriteConfirmed);

 private:
  // What the open message asks, so its answer is read by purpose and not by its text.
  enum class MessagePurpose { Notice, ReplaceFile };
  struct GatherOutcome {
    bool found = false;
    std::shared_ptr<platform::Error> failure;
  };
  struct WriteOutcome {
    ExportFileOutcome file;
    std::shared_ptr<platform::Error> failure;
  };
  struct PrintOutcome {
    std::optional<reporting::PrintDestination> destination;  // where the pages went
    std::shared_ptr<platform::Error> failure;
  };
  struct QueuedMessage {
    QString text;
    int32_t nButtons;
    int32_t nIcon;
    int32_t lTimerInterval;
    int32_t nDefault;
  };
  void build();
  void Form_Load();
  void GetStrings();
  void LoadTests();
  void EnableForm(bool bEnable, bool bRaiseEvent, bool bWholeForm);
  void FocusTestList();
  void Close_Panel();
  void Display_Message(const QString& sMessage, int32_t nButtons, int32_t nIcon, int32_t lTimerInterval,
                       int32_t nDefault_Response, bool bDriveMessage = false);
  void m_frmMessage_ButtonPressed(int32_t nButton);
  // Starts the file's write on a worker thread; writingEnded tells its outcome.
  void ExportToFile();
  void writingEnded();
  // Starts the print of the rows on a worker thread; printingEnded tells where they went, or the failure.
  void PrintRows();
  void printingEnded();
  // Marks the window busy with long work (no second start) or free again; `closable` work (a print,
  // which the program's end cuts) leaves Close usable meanwhile.
  void setBusy(bool busy, const QString& progress, bool closable = false);
  void ShowRangeLabel();
  void refreshDrives();
  void refreshFolder();
  void DeviceArrival(const RemovableDrive& drive);
  void DeviceRemoveComplete();
  void EjectFinished(const QString& id, bool ok, const QString& why);
  void setOptionLook(const QList<QPushButton*>& panels, int chosen);
  void ReportFatalError(int32_t lNumber, const QString& sSource, const QString& sAddition);
  // Runs an event handler; an error ends in the fatal-error path with the handler's step.
  void handler(const char* name, const std::function<void()>& body);
  void closeView();
  void gatheringEnded();
  void exportGathered(bool found);
  QString text(int32_t number) const;

  bool forHost() const { return m_startedBy == StartedBy::Host; }

  StartedBy m_startedBy;
  bool m_loaded = false;
  IRemovableDrives* m_drives;
  std::unique_ptr<IResultFormatter> m_formatterForLoad;
  std::unique_ptr<ExportRowGatherer> m_gatherer;
  ExportSelection m_selection;
  int32_t m_nExportMethod = 0;
  QString m_sDelimiter = QStringLiteral("\t");
  QString m_sMessage;
  bool m_bOverwriteConfirmed = false;
  QList<docuforge::udtExport> m_colExport;
  int m_incompleteRows = 0;
  QPointer<common::frmMessage> m_frmMessage;
  bool m_questionOpen = false;
  MessagePurpose m_messagePurpose = MessagePurpose::Notice;
  bool m_exporting = false;
  QList<QPointer<QWidget>> m_heldByWork;  // the controls a closable work disabled, enabled again at its end
  QFutureWatcher<GatherOutcome> m_gatherWatcher;
  QFutureWatcher<WriteOutcome> m_writeWatcher;
  QFutureWatcher<PrintOutcome> m_printWatcher;
  const char* m_writeStartedBy = "SScmdExport_Click";  // the step a failed write is told under
  QLabel* m_lblExportProgress = nullptr;
  QList<QueuedMessage> m_queued;
  QPointer<common::frmDateRange> m_frmDateTime;
  std::unique_ptr<frmExportView> m_frmExportView;
  QString m_saveFolder;
  QString m_ejecting;
  int32_t m_helpId = 0;

  QLabel* m_lblTitle = nullptr;
  QWidget* m_fraExport = nullptr;
  QGroupBox* m_fraPatientSort = nullptr;
  QGroupBox* m_fraFileInfo = nullptr;
  QPushButton* m_SScmdDateTime = nullptr;
  QLabel* m_lblDateTime = nullptr;
  QList<QPushButton*> m_dataTypes;
  QList<QPushButton*> m_methods;
  QList<QPushButton*> m_sorts;
  QLineEdit* m_txtFileName = nullptr;
  QPushButton* m_SScmdChangeFilename = nullptr;
  std::array<QRadioButton*, 2> m_optDelimiter{};
  QListWidget* m_mlstTests = nullptr;
  QPushButton* m_SScmdExport = nullptr;
  QPushButton* m_SScmdEjectUSB = nullptr;
  QPushButton* m_SScmdClose = nullptr;
  QGroupBox* m_SSpnlSaveToFile = nullptr;
  QComboBox* m_drvList = nullptr;
  QListWidget* m_DirList = nullptr;
  QListWidget* m_FilList = nullptr;
  QLabel* m_lblCurrentFolder = nullptr;
  QLineEdit* m_txtSaveFileName = nullptr;
  QMenu* m_mnuMainHelp = nullptr;
  QAction* m_mnuHelp = nullptr;
  QList<QLabel*> m_captionLabels;
  QList<std::pair<QWidget*, int32_t>> m_captions;
};

}  // namespace outfeed
