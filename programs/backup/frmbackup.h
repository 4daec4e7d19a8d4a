#pragma once
// The backup program's window: the backup tab runs a backup and follows its stages (status text and
// progress bar), the settings tab edits the five retention settings. Every text comes by number from
// the text server of the window's Backup. Errors of the user's actions are shown in a message box
// (number, description, source) and the window stays open.
//
// Controls carry the names the rest of the program and the tests find them by: tbBackup, lblInfo,
// cmdBackup, chkPurgeHeld (the next run's purge also takes what the clock's story held back; it clears
// after that run), pbProgress, fraConfigSettings, txtConfigSettings0 to txtConfigSettings4,
// lblInputLimit0 to lblInputLimit4, lblMaxPatRes, lblMaxNonPatRes, lblMaxRaw, lblMaxErrors,
// lblMaxBackups, lblBackupFolder, cmdSaveSettings, cmdCancelSettings, cmdExit, mnuFile, mnuFExit.
#include "programs/backup/ibackupevents.h"

#include <QFutureWatcher>
#include <QHash>
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QGroupBox;

namespace platform {
class Error;
}

namespace safekeep {

class Backup;

// The run goes on a worker thread: the window stays responsive, shows each stage, each file copied and
// each purge as it happens, and takes no second start (nor settings, nor Exit) until the run is over.
class frmBackup : public QMainWindow, public IBackupEvents {
  Q_OBJECT

 public:
  // Built here; Load() makes the window's Backup once the program listens to messageRequested.
  explicit frmBackup(QWidget* parent = nullptr);
  ~frmBackup() override;

  // Makes the window's Backup and puts the texts and settings in; a failure is shown and leaves the
  // window with its placeholders. A missing backup folder setting is told (the key and the file).
  void Load();

  Backup* backup() const { return m_objBackup.get(); }
  // The text of the program's error message: number, description and source, a line each.
  static QString messageText(const platform::Error& error);
  // What a user has to set up before the first backup, naming the settings file, its section and keys;
  // empty when the settings name the main database and the backup folder.
  static QString setupAdvice();
  // The keys of [PATHS] the window cannot open without: the main database (its Backup opens it).
  static QStringList neededSettings();
  // The keys of [PATHS] a backup run cannot do without: those and the backup folder.
  static QStringList runSettings();

  // Starts a run on the worker thread; ignored while one runs.
  void cmdBackup_Click();
  bool isBackupRunning() const { return m_running; }

  // The run's events, raised on the worker thread and shown on the window's.
  void BackupStarted() override;
  void BackupFilesCompleted() override;
  void DatabaseCleanupCompleted() override;
  void DatabaseCompactingCompleted() override;
  void BackupCompleted() override;
  void Progress(const QString& sStep, int64_t bytesDone, int64_t bytesTotal) override;
  void FileCopied(const QString& sSource, const QString& sCopy) override;

 signals:
  // A run ended, done or failed (its outcome is on the window).
  void backupFinished();
  // An error text to show (the program shows it in a message box with an OK button).
  void messageRequested(const QString& sMessage);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void LoadStrings();
  void LoadConfSettings();
  void SaveConfSettings();
  void showStage(int32_t textNumber, int percent);
  void runFinished();
  void setRunning(bool running);
  // Runs `show` on the window's thread, after the events raised before it.
  void onWindowThread(std::function<void()> show);
  void showError(const platform::Error& error);
  void showFailure(const platform::Error& error);
  // Runs a handler's body and shows what it raises.
  void guarded(const char* handler, const std::function<void()>& body);
  void settingsTextChanged();
  QString text(int32_t number) const;

  std::unique_ptr<Backup> m_objBackup;
  QTabWidget* m_tabs = nullptr;
  QLabel* m_info = nullptr;
  QPushButton* m_backupButton = nullptr;
  QCheckBox* m_purgeHeld = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_counts = nullptr;
  QListWidget* m_done = nullptr;
  // The texts a run shows, read before it starts: the text server is not touched from two threads.
  QHash<int32_t, QString> m_runTexts;
  QFutureWatcher<std::shared_ptr<platform::Error>> m_watcher;
  bool m_running = false;
  int m_filesCopied = 0;
  QGroupBox* m_frame = nullptr;
  std::array<QLineEdit*, 5> m_boxes{};
  std::array<QLabel*, 5> m_limits{};
  std::array<QLabel*, 5> m_labels{};
  QLabel* m_backupFolder = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_exit = nullptr;
  QMenu* m_fileMenu = nullptr;
  QAction* m_exitAction = nullptr;
  int m_currentTab = 0;
};

}  // namespace safekeep
