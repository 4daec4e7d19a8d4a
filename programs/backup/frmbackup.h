#pragma once
// The backup program's window: the backup tab runs a backup and follows its stages (status text and
// progress bar), the settings tab edits the five retention settings. Every text comes by number from
// the text server of the window's Backup. Errors of the user's actions are shown in a message box
// (number, description, source) and the window stays open.
//
// Controls carry the names the rest of the program and the tests find them by: tbBackup, lblInfo,
// cmdBackup, pbProgress, fraConfigSettings, txtConfigSettings0 to txtConfigSettings4,
// lblInputLimit0 to lblInputLimit4, lblMaxPatRes, lblMaxNonPatRes, lblMaxRaw, lblMaxErrors,
// lblMaxBackups, lblBackupFolder, cmdSaveSettings, cmdCancelSettings, cmdExit, mnuFile, mnuFExit.
#include "programs/backup/ibackupevents.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

class QLabel;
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

class frmBackup : public QMainWindow, public IBackupEvents {
 public:
  // Makes the window's Backup; a failure is shown and leaves the window with its placeholders.
  // `showMessage` shows an error text (a message box with an OK button unless a test replaces it).
  explicit frmBackup(std::function<void(const QString&)> showMessage = {}, QWidget* parent = nullptr);
  ~frmBackup() override;

  Backup* backup() const { return m_objBackup.get(); }
  // The text of the program's error message: number, description and source, a line each.
  static QString messageText(const platform::Error& error);
  // What a user has to set up before the first backup, naming the settings file, its section and keys;
  // empty when the settings name the main database and the backup folder.
  static QString setupAdvice();
  // The keys of [PATHS] a backup cannot do without: the main database and the backup folder.
  static QStringList neededSettings();

  void BackupStarted() override;
  void BackupFilesCompleted() override;
  void DatabaseCleanupCompleted() override;
  void DatabaseCompactingCompleted() override;
  void BackupCompleted() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void LoadStrings();
  void LoadConfSettings();
  void SaveConfSettings();
  void showStage(int32_t textNumber, int percent, bool repaintNow);
  void showError(const platform::Error& error);
  void showFailure(const platform::Error& error);
  // Runs a handler's body and shows what it raises.
  void guarded(const char* handler, const std::function<void()>& body);
  void settingsTextChanged();
  QString text(int32_t number) const;

  std::function<void(const QString&)> m_showMessage;
  std::unique_ptr<Backup> m_objBackup;
  QTabWidget* m_tabs = nullptr;
  QLabel* m_info = nullptr;
  QPushButton* m_backupButton = nullptr;
  QProgressBar* m_progress = nullptr;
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
