#include "programs/backup/frmbackup.h"
#include "programs/common/settingsadvice.h"

#include "programs/backup/backup.h"
#include "programs/backup/backuperrors.h"
#include "programs/common/digitsonly.h"
#include "programs/common/languagecharset.h"

#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/variantconvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QListWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace safekeep {

namespace {
constexpr int32_t kFailedText = 2210;        // "Backup failed:"
constexpr int32_t kBackupFolderText = 2478;  // "Backup folder:"
constexpr int32_t kSettingInFileText = 2489;  // "(%1 in %2)": the setting's section and key, the settings file
constexpr int32_t kNotSetText = 2479;        // "not set"
constexpr int32_t kFileCopiedText = 2760;    // "%1 file copied"
constexpr int32_t kFilesCopiedText = 2761;   // "%1 files copied"
constexpr int32_t kCopiedToText = 2762;      // "copied %1 to %2"
const platform::ErrorTrail kTrail(QStringLiteral("frmBackup"));

// Boxes: 0 patient results, 1 other results, 2 raw data, 3 copies kept, 4 event log.
constexpr int kPatientBox = 0;
constexpr int kOtherBox = 1;
constexpr int kRawBox = 2;
constexpr int kBackupsBox = 3;
constexpr int kErrorsBox = 4;
}  // namespace

frmBackup::frmBackup(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmBackup"));
  build();
}

void frmBackup::Load() {
  guarded("Form_Load", [&] {
    m_progress->setValue(0);
    m_objBackup = std::make_unique<Backup>();
    m_objBackup->setEventListener(this);
    LoadStrings();
    LoadConfSettings();
    common::ApplyLanguageCharset(*this, platform::TextServer::processLanguage(), common::CharsetSkips::Backup);
  });
  // Without a backup folder the retention settings can still be edited; the person is told at once
  // which key a run needs.
  const QString advice = common::SettingsAdvice::forKeys(common::SettingsAdvice::missing(runSettings()));
  if (!advice.isEmpty()) emit messageRequested(advice);
}

frmBackup::~frmBackup() {
  // A run under way uses the Backup: it ends before the Backup goes.
  m_watcher.waitForFinished();
  if (m_objBackup) m_objBackup->setEventListener(nullptr);
}

void frmBackup::build() {
  // Placeholders until LoadStrings puts the texts of the configured language in.
  m_fileMenu = menuBar()->addMenu(QStringLiteral("mnuFile"));
  m_fileMenu->setObjectName(QStringLiteral("mnuFile"));
  m_exitAction = m_fileMenu->addAction(QStringLiteral("mnuFExit"));
  m_exitAction->setObjectName(QStringLiteral("mnuFExit"));
  connect(m_exitAction, &QAction::triggered, this, &QWidget::close);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  m_tabs = new QTabWidget(central);
  m_tabs->setObjectName(QStringLiteral("tbBackup"));
  layout->addWidget(m_tabs);

  auto* backupTab = new QWidget(m_tabs);
  auto* backupLayout = new QVBoxLayout(backupTab);
  m_info = new QLabel(QStringLiteral("lblInfo"), backupTab);
  m_info->setObjectName(QStringLiteral("lblInfo"));
  m_info->setWordWrap(true);
  m_progress = new QProgressBar(backupTab);
  m_progress->setObjectName(QStringLiteral("pbProgress"));
  m_progress->setRange(0, 100);
  m_backupButton = new QPushButton(QStringLiteral("cmdBackup"), backupTab);
  m_backupButton->setObjectName(QStringLiteral("cmdBackup"));
  m_counts = new QLabel(backupTab);
  m_counts->setObjectName(QStringLiteral("lblCounts"));
  // What the run did, a line a step: each file copied and where to, each old copy deleted, each purge.
  m_done = new QListWidget(backupTab);
  m_done->setObjectName(QStringLiteral("lstDone"));
  m_done->setWordWrap(true);
  m_done->setTextElideMode(Qt::ElideMiddle);
  backupLayout->addWidget(m_info);
  backupLayout->addWidget(m_progress);
  backupLayout->addWidget(m_counts);
  backupLayout->addWidget(m_done, 1);
  // A person who checked the clock lets the next run's purge take what the clock's story held back.
  m_purgeHeld = new QCheckBox(QStringLiteral("chkPurgeHeld"), backupTab);
  m_purgeHeld->setObjectName(QStringLiteral("chkPurgeHeld"));
  auto* backupButtons = new QHBoxLayout;
  backupButtons->addWidget(m_purgeHeld);
  backupButtons->addStretch();
  backupButtons->addWidget(m_backupButton);
  backupLayout->addLayout(backupButtons);
  m_tabs->addTab(backupTab, QStringLiteral("tab0"));

  auto* settingsTab = new QWidget(m_tabs);
  auto* settingsLayout = new QVBoxLayout(settingsTab);
  m_frame = new QGroupBox(QStringLiteral("fraConfigSettings"), settingsTab);
  m_frame->setObjectName(QStringLiteral("fraConfigSettings"));
  auto* frameGrid = new QGridLayout(m_frame);
  const char* const labelNames[5] = {"lblMaxPatRes", "lblMaxNonPatRes", "lblMaxRaw", "lblMaxBackups", "lblMaxErrors"};
  for (int box = 0; box < 5; ++box) {
    m_labels[box] = new QLabel(QString::fromLatin1(labelNames[box]), settingsTab);
    m_labels[box]->setObjectName(QString::fromLatin1(labelNames[box]));
    m_boxes[box] = new QLineEdit(settingsTab);
    m_boxes[box]->setObjectName(QStringLiteral("txtConfigSettings%1").arg(box));
    m_boxes[box]->setAlignment(Qt::AlignRight);
    m_boxes[box]->setMaxLength(box == kBackupsBox ? 2 : 3);
    m_boxes[box]->setFixedWidth(60);
    m_boxes[box]->installEventFilter(this);
    common::DigitsOnly::install(m_boxes[box]);
    connect(m_boxes[box], &QLineEdit::textChanged, this, [this] { settingsTextChanged(); });
    m_limits[box] = new QLabel(settingsTab);
    m_limits[box]->setObjectName(QStringLiteral("lblInputLimit%1").arg(box == kErrorsBox ? 3 : box == kBackupsBox ? 4 : box));
  }
  // The frame holds the day settings top to bottom; the copies row lies below it, aligned with them.
  int row = 0;
  for (int box : {kPatientBox, kOtherBox, kRawBox, kErrorsBox}) {
    frameGrid->addWidget(m_labels[box], row, 0);
    frameGrid->addWidget(m_boxes[box], row, 1);
    frameGrid->addWidget(m_limits[box], row, 2);
    ++row;
  }
  frameGrid->setColumnStretch(0, 1);
  frameGrid->setColumnMinimumWidth(2, 90);
  settingsLayout->addWidget(m_frame);
  auto* backupsRow = new QGridLayout;
  backupsRow->setContentsMargins(frameGrid->contentsMargins());
  backupsRow->addWidget(m_labels[kBackupsBox], 0, 0);
  backupsRow->addWidget(m_boxes[kBackupsBox], 0, 1);
  backupsRow->addWidget(m_limits[kBackupsBox], 0, 2);
  backupsRow->setColumnStretch(0, 1);
  backupsRow->setColumnMinimumWidth(2, 90);
  settingsLayout->addLayout(backupsRow);
  m_backupFolder = new QLabel(settingsTab);
  m_backupFolder->setObjectName(QStringLiteral("lblBackupFolder"));
  m_backupFolder->setWordWrap(true);
  m_backupFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  settingsLayout->addWidget(m_backupFolder);
  settingsLayout->addStretch();
  auto* settingsButtons = new QHBoxLayout;
  settingsButtons->addStretch();
  m_cancel = new QPushButton(QStringLiteral("cmdCancelSettings"), settingsTab);
  m_cancel->setObjectName(QStringLiteral("cmdCancelSettings"));
  m_save = new QPushButton(QStringLiteral("cmdSaveSettings"), settingsTab);
  m_save->setObjectName(QStringLiteral("cmdSaveSettings"));
  settingsButtons->addWidget(m_cancel);
  settingsButtons->addWidget(m_save);
  settingsLayout->addLayout(settingsButtons);
  m_tabs->addTab(settingsTab, QStringLiteral("tab1"));

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  m_exit = new QPushButton(QStringLiteral("cmdExit"), central);
  m_exit->setObjectName(QStringLiteral("cmdExit"));
  bottom->addWidget(m_exit);
  layout->addLayout(bottom);
  setCentralWidget(central);
  setMinimumSize(460, 380);
  resize(640, 480);

  connect(m_backupButton, &QPushButton::clicked, this, &frmBackup::cmdBackup_Click);
  connect(&m_watcher, &QFutureWatcherBase::finished, this, &frmBackup::runFinished);
  connect(m_save, &QPushButton::clicked, this, [this] { guarded("cmdSaveSettings_Click", [&] { SaveConfSettings(); }); });
  connect(m_cancel, &QPushButton::clicked, this,
          [this] { guarded("cmdCancelSettings_Click", [&] { LoadConfSettings(); }); });
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    const int left = m_currentTab;
    m_currentTab = index;
    // Leaving the settings tab drops the edits that were not saved.
    if (left == 1) guarded("tbBackup_Click", [&] { LoadConfSettings(); });
  });
  connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
}

QString frmBackup::text(int32_t number) const { return m_objBackup->TextServer().GetText(number); }

void frmBackup::LoadStrings() {
  kTrail.plain("LoadStrings", [&] {
    setWindowTitle(text(1209));
    m_fileMenu->setTitle(text(1222));
    m_exitAction->setText(text(1223));
    m_tabs->setTabText(0, text(1204));
    m_tabs->setTabText(1, text(1205));
    m_info->setText(text(1206));
    m_backupButton->setText(text(1207));
    m_purgeHeld->setText(text(BackupText::LetHeldPurgeGo));
    m_exit->setText(text(1208));
    m_frame->setTitle(text(1211));
    m_labels[kPatientBox]->setText(text(1212));
    m_labels[kOtherBox]->setText(text(1213));
    m_labels[kRawBox]->setText(text(1214));
    m_labels[kErrorsBox]->setText(text(1215));
    m_labels[kBackupsBox]->setText(text(1216));
    for (int box = 0; box < 5; ++box)
      m_limits[box]->setText(QStringLiteral("(") + text(1217) + (box == kBackupsBox ? QStringLiteral("=10)") : QStringLiteral("=999)")));
    m_save->setText(text(478));
    m_cancel->setText(text(102));
  });
}

void frmBackup::LoadConfSettings() {
  kTrail.plain("LoadConfSettings", [&] {
    if (!m_objBackup) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    m_boxes[kBackupsBox]->setText(QString::number(m_objBackup->MaxBackups()));
    m_boxes[kErrorsBox]->setText(QString::number(m_objBackup->MaxErrors()));
    m_boxes[kOtherBox]->setText(QString::number(m_objBackup->MaxNotPatientResults()));
    m_boxes[kPatientBox]->setText(QString::number(m_objBackup->MaxPatientResults()));
    m_boxes[kRawBox]->setText(QString::number(m_objBackup->MaxRawData()));
    // Where the copies go is set in the settings file, not here: the tab names the file and the key.
    const QString folder = m_objBackup->BackupFolder();
    m_backupFolder->setText(text(kBackupFolderText) + QLatin1Char(' ') + (folder.isEmpty() ? text(kNotSetText) : folder) +
                            QLatin1Char('\n') +
                            text(kSettingInFileText).arg(QStringLiteral("PATHS/PATH_TO_BACKUPS"), platform::SettingsStore::filePath()));
  });
}

void frmBackup::SaveConfSettings() {
  kTrail.plain("SaveConfSettings", [&] {
    if (!m_objBackup) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    const auto value = [&](int box) { return platform::VariantConvert::toInteger(QVariant(m_boxes[box]->text())); };
    try {
      m_objBackup->setMaxBackups(value(kBackupsBox));
    } catch (const platform::Error& error) {
      if (error.number() == BackupError::BackupsOutOfRange) m_boxes[kBackupsBox]->setFocus();
      throw;
    }
    m_objBackup->setMaxErrors(value(kErrorsBox));
    m_objBackup->setMaxNotPatientResults(value(kOtherBox));
    m_objBackup->setMaxPatientResults(value(kPatientBox));
    m_objBackup->setMaxRawData(value(kRawBox));
  });
}

void frmBackup::settingsTextChanged() {
  bool allFilled = true;
  for (QLineEdit* box : m_boxes) allFilled = allFilled && !box->text().isEmpty();
  m_save->setEnabled(allFilled);
}

bool frmBackup::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (!box) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed the cursor.
    QTimer::singleShot(0, box, &QLineEdit::selectAll);
  }
  return QMainWindow::eventFilter(watched, event);
}

void frmBackup::cmdBackup_Click() {
  if (m_running) return;
  guarded("cmdBackup_Click", [&] {
    if (!m_objBackup) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    m_runTexts.clear();
    for (int32_t number : {1221, 1218, 1219, 1220, 1210, kFailedText, kFileCopiedText, kFilesCopiedText, kCopiedToText}) {
      // A text that cannot be read shows as nothing; the run goes on whatever the window can show.
      try {
        m_runTexts.insert(number, text(number));
      } catch (...) {
      }
    }
    m_filesCopied = 0;
    m_done->clear();
    m_counts->clear();
    setRunning(true);
    Backup* backup = m_objBackup.get();
    backup->setLetHeldPurgeGo(m_purgeHeld->isChecked());
    m_watcher.setFuture(QtConcurrent::run([backup]() -> std::shared_ptr<platform::Error> {
      try {
        backup->BackupAndArchive();
        return nullptr;
      } catch (const platform::Error& error) {
        return std::make_shared<platform::Error>(error);
      }
    }));
  });
}

void frmBackup::setRunning(bool running) {
  m_running = running;
  m_backupButton->setEnabled(!running);
  m_purgeHeld->setEnabled(!running);
  m_exit->setEnabled(!running);
  m_exitAction->setEnabled(!running);
  // The settings are read by the run: they stay as they are until it is over.
  m_tabs->setTabEnabled(1, !running);
}

void frmBackup::runFinished() {
  const std::shared_ptr<platform::Error> failure = m_watcher.result();
  // A let-go is for the one run it was given to.
  m_objBackup->setLetHeldPurgeGo(false);
  m_purgeHeld->setChecked(false);
  setRunning(false);
  if (failure) {
    showFailure(*failure);
    showError(*failure);
  }
  emit backupFinished();
}

void frmBackup::closeEvent(QCloseEvent* event) {
  // The run holds the databases: the window closes once it is over.
  if (m_running) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void frmBackup::onWindowThread(std::function<void()> show) {
  QMetaObject::invokeMethod(this, std::move(show), Qt::QueuedConnection);
}

void frmBackup::showStage(int32_t textNumber, int percent) {
  m_info->setText(m_runTexts.value(textNumber));
  m_progress->setValue(percent);
}

void frmBackup::showFailure(const platform::Error& error) {
  // The status line and the bar stay at the last stage the run reached; the list ends with the error.
  const QString failed = m_runTexts.value(kFailedText);
  m_done->addItem((failed.isEmpty() ? QStringLiteral("Backup failed:") : failed) + QLatin1Char(' ') + error.description());
  m_done->scrollToBottom();
}

void frmBackup::BackupStarted() { onWindowThread([this] { showStage(1221, 0); }); }
void frmBackup::BackupFilesCompleted() { onWindowThread([this] { showStage(1218, 20); }); }
void frmBackup::DatabaseCleanupCompleted() { onWindowThread([this] { showStage(1219, 60); }); }
void frmBackup::DatabaseCompactingCompleted() { onWindowThread([this] { showStage(1220, 90); }); }
void frmBackup::BackupCompleted() { onWindowThread([this] { showStage(1210, 100); }); }

void frmBackup::Progress(const QString& sStep, int64_t bytesDone, int64_t bytesTotal) {
  // A copy under way (its byte counts) is not listed: the list says what was done, a line a step, and
  // each copy gets its line when it is whole (FileCopied).
  (void)bytesDone;
  if (bytesTotal > 0) return;
  onWindowThread([this, sStep] { m_done->addItem(sStep); m_done->scrollToBottom(); });
}

void frmBackup::FileCopied(const QString& sSource, const QString& sCopy) {
  onWindowThread([this, sSource, sCopy] {
    ++m_filesCopied;
    m_counts->setText(m_runTexts.value(m_filesCopied == 1 ? kFileCopiedText : kFilesCopiedText).arg(m_filesCopied));
    m_done->addItem(m_runTexts.value(kCopiedToText).arg(sSource, sCopy));
    m_done->scrollToBottom();
  });
}

void frmBackup::guarded(const char*, const std::function<void()>& body) {
  // The end of every trail: the message shows the source as the failing step left it.
  try {
    body();
  } catch (const platform::Error& error) {
    showError(error);
  }
}

QString frmBackup::messageText(const platform::Error& error) {
  return QStringLiteral("%1\r\n%2\r\n%3").arg(error.number()).arg(error.description(), error.source());
}

void frmBackup::showError(const platform::Error& error) { emit messageRequested(messageText(error)); }

QStringList frmBackup::neededSettings() { return {QStringLiteral("PATH_TO_MAINDB")}; }

QStringList frmBackup::runSettings() { return neededSettings() << QStringLiteral("PATH_TO_BACKUPS"); }

QString frmBackup::setupAdvice() { return common::SettingsAdvice::forKeys(common::SettingsAdvice::missing(runSettings())); }

}  // namespace safekeep
