#include "programs/backup/backupcommandline.h"

#include "programs/backup/backup.h"
#include "programs/backup/backuperrors.h"
#include "programs/backup/purgeendsignals.h"
#include "programs/common/readlanguage.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"

namespace safekeep {

namespace {
// Text numbers of the stages, as the window shows them.
constexpr int32_t kStarted = 1221;
constexpr int32_t kFilesCopied = 1218;
constexpr int32_t kCleanedUp = 1219;
constexpr int32_t kCompacted = 1220;
constexpr int32_t kCompleted = 1210;
}  // namespace

int BackupCommandLine::run(bool letHeldPurgeGo) {
  try {
    common::ReadLanguage();
    Backup backup;
    backup.setLetHeldPurgeGo(letHeldPurgeGo);
    m_stopOnSignals = true;
    backup.setStopAsked([] { return PurgeEndSignals::caught() != 0; });
    return run(backup);
  } catch (const platform::Error& error) {
    failed(error);
    return 1;
  }
}

int BackupCommandLine::run(Backup& backup) {
  m_backup = &backup;
  backup.setEventListener(this);
  int code = 0;
  try {
    backup.BackupAndArchive();
  } catch (const platform::Error& error) {
    if (m_stopOnSignals) PurgeEndSignals::endAtOnce();
    const int signal = PurgeEndSignals::caught();
    if (m_stopOnSignals && signal != 0 && error.number() == BackupError::RunStopped) {
      // Asked to end: the run says how far it went and ends as a finished one.
      line(backup.TextServer().GetText(BackupText::ProgressEndedInPurge).arg(PurgeEndSignals::name(signal)).arg(backup.rowsPurged()));
      line(error.description());
    } else {
      failed(error);
      code = 1;
    }
  }
  backup.setEventListener(nullptr);
  m_backup = nullptr;
  return code;
}

void BackupCommandLine::line(const QString& text) {
  m_out << platform::OleDate::toDateTime(platform::Clock::now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
        << text << Qt::endl;
}

void BackupCommandLine::failed(const platform::Error& error) {
  line(QStringLiteral("error %1: %2 [%3]").arg(error.number()).arg(error.description(), error.source()));
}

void BackupCommandLine::stage(int32_t textNumber) { line(m_backup ? m_backup->TextServer().GetText(textNumber) : QString()); }

void BackupCommandLine::BackupStarted() { stage(kStarted); }
void BackupCommandLine::BackupFilesCompleted() {
  stage(kFilesCopied);
  if (m_stopOnSignals) PurgeEndSignals::catchDuringPurge();
}
void BackupCommandLine::DatabaseCleanupCompleted() {
  if (m_stopOnSignals) PurgeEndSignals::endAtOnce();
  stage(kCleanedUp);
}
void BackupCommandLine::DatabaseCompactingCompleted() { stage(kCompacted); }
void BackupCommandLine::BackupCompleted() { stage(kCompleted); }

void BackupCommandLine::Progress(const QString& sStep, int64_t bytesDone, int64_t bytesTotal) {
  if (bytesTotal <= 0) {
    line(sStep);
    return;
  }
  // A copy prints its start and then each tenth it passes, not every step.
  if (sStep != m_lastStep) {
    m_lastStep = sStep;
    m_lastTenth = -1;
    line(sStep);
  }
  const int tenth = static_cast<int>(bytesDone * 10 / bytesTotal);
  if (tenth > m_lastTenth && tenth > 0) {
    m_lastTenth = tenth;
    line(QStringLiteral("  %1% of %2 bytes").arg(tenth * 10).arg(bytesTotal));
  }
}

}  // namespace safekeep
