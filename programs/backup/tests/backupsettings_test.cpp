// The retention settings of the backup program: read and written through the settings store, the
// ranges that keep a setting from purging everything or deleting the copy just made, and the stored
// values that stop a run before it copies or deletes anything.
#include "programs/backup/backup.h"
#include "programs/backup/backuperrors.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/core/settingsstore.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

using namespace safekeep;
using platform::testing::expectedError;
using safekeep::testing::BackupFixture;

namespace {

// Fixture for the retention-setting tests; the database, the settings helpers and the backup
// folder all come from BackupFixture.
class BackupSettings : public ::testing::Test, public BackupFixture {
 protected:
  // Counts every row of Results through the fixture's connection, so a test can show that a
  // stopped run purged nothing.
  int resultCount() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(); }
};

// Pairs a settings key with the Backup setter and getter that handle it, so one loop checks every
// day setting the same way.
struct Setter {
  const char* key;
  std::function<void(Backup&, int16_t)> set;
  std::function<int16_t(const Backup&)> get;
};

// The four day settings share one range and one error number; MAX_BACKUPS has its own range and
// texts and is tested apart.
const Setter kDaySetters[] = {
    {"MAX_DAYS_PATIENT_RESULTS", &Backup::setMaxPatientResults, &Backup::MaxPatientResults},
    {"MAX_DAYS_NOT_PATIENT_RESULTS", &Backup::setMaxNotPatientResults, &Backup::MaxNotPatientResults},
    {"MAX_DAYS_RAWDATA", &Backup::setMaxRawData, &Backup::MaxRawData},
    {"MAX_DAYS_ERRORS", &Backup::setMaxErrors, &Backup::MaxErrors},
};

}  // namespace

// The defaults stand for the keys nobody set; neither the creation nor a run writes them into the file.
TEST_F(BackupSettings, CreationAndARunReadTheDefaultsAndWriteNothing) {
  // Reads the settings file as raw bytes, so any write, even of a default value, changes what it
  // answers.
  const auto fileContent = [] {
    QFile file(platform::SettingsStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  };
  const QByteArray before = fileContent();
  Backup backup;
  EXPECT_EQ(backup.MaxPatientResults(), 62);
  EXPECT_EQ(backup.MaxNotPatientResults(), 366);
  EXPECT_EQ(backup.MaxRawData(), 7);
  EXPECT_EQ(backup.MaxErrors(), 90);
  EXPECT_EQ(backup.MaxBackups(), 5);
  // A real run, proven by the backup files it leaves, so the unchanged file shows that running
  // writes no defaults either.
  backup.BackupAndArchive();
  EXPECT_FALSE(backupFiles().isEmpty());
  EXPECT_EQ(fileContent(), before);
  for (const char* key : {"MAX_DAYS_PATIENT_RESULTS", "MAX_DAYS_NOT_PATIENT_RESULTS", "MAX_DAYS_RAWDATA", "MAX_DAYS_ERRORS", "MAX_BACKUPS"})
    EXPECT_EQ(setting(key), QStringLiteral("<absent>")) << key;
}

// 30.5 reads as 30 because a half rounds to the even neighbour, while the stored text stays as
// written.
TEST_F(BackupSettings, StoredValuesAreReadRoundingHalvesToEven) {
  setSetting("MAX_DAYS_PATIENT_RESULTS", QStringLiteral("30.5"));
  setSetting("MAX_BACKUPS", QStringLiteral("3"));
  Backup backup;
  EXPECT_EQ(backup.MaxPatientResults(), 30);
  EXPECT_EQ(setting("MAX_DAYS_PATIENT_RESULTS"), QStringLiteral("30.5"));  // as it was written
  EXPECT_EQ(backup.MaxBackups(), 3);
}

TEST_F(BackupSettings, EachDaySettingTakesOneTo999AndRefusesTheRestChangingNothing) {
  Backup backup;
  for (const Setter& setter : kDaySetters) {
    SCOPED_TRACE(setter.key);
    // 1, the lowest accepted value, is written to the store at once as "1".
    setter.set(backup, 1);
    EXPECT_EQ(setting(setter.key), QStringLiteral("1"));
    setter.set(backup, 999);
    EXPECT_EQ(setter.get(backup), 999);
    // 0 and -1 fall below the range, 1000 above it, and -32768 is the smallest int16_t; after each
    // refusal the getter and the store both still hold 999.
    for (int16_t refused : {int16_t(0), int16_t(-1), int16_t(1000), int16_t(-32768)}) {
      const platform::Error error = expectedError([&] { setter.set(backup, refused); });
      EXPECT_EQ(error.number(), BackupError::RetentionOutOfRange);
      EXPECT_TRUE(error.description().contains(QString::fromLatin1(setter.key))) << error.description().toStdString();
      EXPECT_EQ(setter.get(backup), 999);
      EXPECT_EQ(setting(setter.key), QStringLiteral("999"));
    }
  }
}

TEST_F(BackupSettings, CopiesKeptGoFromOneToTen) {
  Backup backup;
  backup.setMaxBackups(10);
  EXPECT_EQ(setting("MAX_BACKUPS"), QStringLiteral("10"));
  const struct {
    int16_t value;
    int32_t text;
  } refused[] = {{11, BackupText::TooManyBackups}, {0, BackupText::TooFewBackups}, {-1, BackupText::TooFewBackups}};
  for (const auto& entry : refused) {
    SCOPED_TRACE(entry.value);
    const platform::Error error = expectedError([&] { backup.setMaxBackups(entry.value); });
    EXPECT_EQ(error.number(), BackupError::BackupsOutOfRange);
    EXPECT_EQ(error.description(), backup.TextServer().GetText(entry.text));
    // The source names the getter's member even though the setter raised the error.
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::MaxBackups"))) << error.source().toStdString();
    EXPECT_EQ(backup.MaxBackups(), 10);
    EXPECT_EQ(setting("MAX_BACKUPS"), QStringLiteral("10"));
  }
}

// Creation reads every key, so a stored value that is out of range, not a number, or larger than
// an int16_t holds (40000) makes the constructor raise.
TEST_F(BackupSettings, StoredValuesThatCannotBeReadFailTheCreation) {
  const struct {
    const char* key;
    const char* stored;
    int32_t number;
  } cases[] = {
      {"MAX_BACKUPS", "11", BackupError::BackupsOutOfRange},
      {"MAX_DAYS_ERRORS", "ninety", platform::RuntimeError::TypeMismatch},
      {"MAX_DAYS_RAWDATA", "40000", platform::RuntimeError::Overflow},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.key);
    setSetting(entry.key, QString::fromLatin1(entry.stored));
    EXPECT_EQ(expectedError([] { Backup backup; }).number(), entry.number);
    // Resets the key to 5, which lies in both ranges, so the next case fails only on its own key.
    setSetting(entry.key, QStringLiteral("5"));
  }
}

TEST_F(BackupSettings, AStoredValueOutOfRangeStopsTheRunBeforeAnythingIsCopiedOrDeleted) {
  // Old results that any run with sound settings would purge.
  const int32_t sample = db.addSample(1, 20, 1, QStringLiteral("OLD"));
  db.addResult(sample, 1, 20);
  // Gives every result the same old creation time; a count still at 1 afterwards shows that no
  // purge ran.
  db.execute(QStringLiteral("UPDATE Results SET Res_TimeCreated = 1000"));
  const struct {
    const char* key;
    const char* stored;
  } cases[] = {{"MAX_DAYS_RAWDATA", "-1"}, {"MAX_DAYS_PATIENT_RESULTS", "0"}, {"MAX_DAYS_ERRORS", "1000"},
               {"MAX_BACKUPS", "0"}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.key);
    setSetting(entry.key, QString::fromLatin1(entry.stored));
    // The construction itself succeeds with these in-int16_t but out-of-range values; only the run
    // refuses them.
    Backup backup;  // shown as stored, so that the window can correct it
    safekeep::testing::RecordedEvents events;
    backup.setEventListener(&events);
    const platform::Error error = expectedError([&] { backup.BackupAndArchive(); });
    // Day keys raise RetentionOutOfRange, while MAX_BACKUPS raises BackupsOutOfRange.
    EXPECT_TRUE(error.number() == BackupError::RetentionOutOfRange || error.number() == BackupError::BackupsOutOfRange);
    EXPECT_TRUE(error.description().contains(QString::fromLatin1(entry.key))) << error.description().toStdString();
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::BackupAndArchive")));
    // No events, no backup files and the old result kept show that the check came before any
    // stage.
    EXPECT_TRUE(events.events.isEmpty());
    EXPECT_TRUE(backupFiles().isEmpty());
    EXPECT_EQ(resultCount(), 1);
    // Removing the key, rather than writing a value, leaves the next case with defaults for
    // everything but its own key.
    platform::SettingsStore::remove(QStringLiteral("Safekeep"), QString::fromLatin1(entry.key));  // back to its default
  }
}
