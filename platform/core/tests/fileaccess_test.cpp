/*
 * Checks FileAccess, the rule for the access of what a program makes. startProgram reads an
 * optional group from the settings store, after which new files and folders are closed to others,
 * and narrow, makeFolder and copyAccess bring existing paths under that rule, writing a note when
 * access is taken away. Each test gets its own settings file in a temporary folder, and
 * AccessRuleScope gathers the notes.
 */
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fileaccesstesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileAccess;
using platform::SettingsStore;
using platform::testing::Access;
using platform::testing::accessOf;

// A settings store of the test's own; the rule is taken from it and forgotten afterwards.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The store is pointed at the temporary folder before any test reads settings, so settings
    // written here stay out of the account's own store.
    qputenv(SettingsStore::kLocationVariable, dir.filePath("settings.ini").toUtf8());
  }
  void TearDown() override {
    SettingsStore::remove(FileAccess::kSection, FileAccess::kGroupKey);
    // Both run while the location variable still names the test's file, so they act on that store.
    FileAccess::useSettings();
    qunsetenv(SettingsStore::kLocationVariable);
  }
  // Names the group (none when empty) and starts the program's rule from it.
  void start(const QString& group) {
    if (group.isEmpty())
      SettingsStore::remove(FileAccess::kSection, FileAccess::kGroupKey);
    else
      SettingsStore::setValue(FileAccess::kSection, FileAccess::kGroupKey, group);
    FileAccess::startProgram();
  }
  QString path(const QString& name) const { return dir.filePath(name); }
  void makeFile(const QString& name, unsigned mode) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("lab data");
    file.close();
    // chmod sets the exact mode, which the umask would otherwise have narrowed at creation.
    ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
  }

  struct NarrowCase {
    const char* name;
    bool folder;
    unsigned before, after;
    bool noted;
  };
  // Makes the file or folder with its access before, narrows it twice (the second time there is
  // nothing to do) and checks access, group and notes.
  void checkNarrowing(const NarrowCase& c, std::optional<unsigned> group) {
    SCOPED_TRACE(c.name);
    if (c.folder) {
      ASSERT_TRUE(QDir().mkdir(path(c.name)));
      ASSERT_EQ(::chmod(QFile::encodeName(path(c.name)).constData(), c.before), 0);
    } else {
      makeFile(c.name, c.before);
    }
    scope.notes.clear();
    EXPECT_TRUE(FileAccess::narrow(path(c.name)));
    // The second call finds the path already under the rule, so it has to succeed again and add no
    // note.
    EXPECT_TRUE(FileAccess::narrow(path(c.name)));
    const Access access = accessOf(path(c.name));
    EXPECT_EQ(access.mode, c.after);
    if (group) {
      EXPECT_EQ(access.gid, *group);
    }
    ASSERT_EQ(scope.notes.size(), c.noted ? 1 : 0) << scope.notes.join('\n').toStdString();
    if (c.noted) {
      EXPECT_TRUE(scope.notes[0].contains(path(c.name) + " narrowed from " + FileAccess::modeText(c.before) + " to " +
                                          FileAccess::modeText(c.after)))
          << scope.notes[0].toStdString();
    }
  }

  platform::testing::AccessRuleScope scope;  // umask 022 at the start, as most accounts have
  QTemporaryDir dir;
};

TEST_F(FileAccessTest, WhatAProgramMakesIsClosedToOthersWhateverTheUmaskWas) {
  const std::optional<unsigned> other = platform::testing::otherGroup();
  struct Case {
    const char* what;
    QString group;
    unsigned file, folder;
  };
  // The group is given by its number. 02750 is 0750 with the set-group-ID bit, which makes what is
  // made inside a folder take the folder's group.
  const Case cases[] = {{"no group named", QString(), 0600, 0700},
                        {"a group named", other ? QString::number(*other) : QString(), 0640, 02750}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file == 0640 && !other) continue;  // no second group to give files to
    start(c.group);
    ::umask(022);
    // Under umask 022 a plain file would come out 0644; 0600 or 0640 show that the rule's umask,
    // 077 or 027, took its place.
    FileAccess::startProgram();
    const QString name = QString::fromLatin1(c.what).replace(' ', '-');
    // Made the ordinary way, the umask alone covers them.
    {
      QFile file(path(name + ".txt"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkdir(path(name + "-plain")));
    EXPECT_EQ(accessOf(path(name + ".txt")).mode & 0777, c.file & 0777);
    // A plain mkdir gets no set-group-ID bit, so only the permission bits are compared.
    EXPECT_EQ(accessOf(path(name + "-plain")).mode & 0777, c.folder & 0777);
    // Folders made through the rule, parents included, also pass their group on.
    ASSERT_TRUE(FileAccess::makeFolder(path(name + "/reports/2026")));
    for (const QString& folder : {path(name), path(name + "/reports"), path(name + "/reports/2026")}) {
      SCOPED_TRACE(folder.toStdString());
      const Access access = accessOf(folder);
      EXPECT_EQ(access.mode, c.folder);
      if (other && !c.group.isEmpty()) {
        EXPECT_EQ(access.gid, *other);
      }
    }
    EXPECT_EQ(FileAccess::fileMode(), c.file);
    EXPECT_EQ(FileAccess::folderMode(), c.folder & 0777);
  }
  // Nothing made fresh was wider than the rule, so no note is expected.
  EXPECT_TRUE(scope.notes.isEmpty()) << scope.notes.join('\n').toStdString();
}

TEST_F(FileAccessTest, WhatWasThereWithWiderAccessIsNarrowedAndNotedOnce) {
  start(QString());
  const NarrowCase cases[] = {
      {"database.db", false, 0644, 0600, true},     {"open-to-all.log", false, 0666, 0600, true},
      {"group-writes.pdf", false, 0660, 0600, true}, {"already-closed.db", false, 0600, 0600, false},
      {"owner-reads.db", false, 0400, 0600, false},  {"reports", true, 0755, 0700, true},
      {"closed-folder", true, 0700, 0700, false},
  };
  // Only access taken away is noted: 0400 grows to 0600 without a note, while 0644 loses its group
  // and other reads and is noted.
  for (const NarrowCase& c : cases) checkNarrowing(c, std::nullopt);
  // A missing path is no fault: nothing was there to narrow.
  EXPECT_TRUE(FileAccess::narrow(path("not-there.db")));
}

TEST_F(FileAccessTest, WithAGroupNamedTheGroupReadsAndOthersDoNot) {
  const std::optional<unsigned> other = platform::testing::otherGroup();
  if (!other) GTEST_SKIP() << "this account has no second group to give files to";
  start(QString::number(*other));
  ASSERT_EQ(FileAccess::group(), other);
  const NarrowCase cases[] = {
      {"database.db", false, 0644, 0640, true},  {"owner-only.db", false, 0600, 0640, false},
      {"group-writes.db", false, 0660, 0640, true}, {"data", true, 0755, 02750, true},
      {"closed", true, 0700, 02750, false},
  };
  for (const NarrowCase& c : cases) checkNarrowing(c, other);
  // A file made inside a folder of the group belongs to the group, whoever made it.
  {
    QFile file(path("data/made-later.db-wal"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The file is made plainly, yet it takes the folder's group through the set-group-ID bit, and
  // the umask gives 0640.
  EXPECT_EQ(accessOf(path("data/made-later.db-wal")).gid, *other);
  EXPECT_EQ(accessOf(path("data/made-later.db-wal")).mode, 0640u);
}

TEST_F(FileAccessTest, AGroupThatCannotBeUsedIsNotedAndFilesStayTheOwners) {
  // A name that matches no group leaves FileAccess with no group, and the note names the setting
  // and the settings file.
  start(QStringLiteral("vl-no-such-group-on-this-machine"));
  EXPECT_FALSE(FileAccess::group().has_value());
  const QStringList notes = scope.notes.filter("vl-no-such-group-on-this-machine");
  ASSERT_EQ(notes.size(), 1) << scope.notes.join('\n').toStdString();
  EXPECT_TRUE(notes[0].contains("PATHS/DATA_GROUP")) << notes[0].toStdString();
  EXPECT_TRUE(notes[0].contains(SettingsStore::filePath())) << notes[0].toStdString();
  {
    QFile file(path("made.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(accessOf(path("made.db")).mode, 0600u);
}

TEST_F(FileAccessTest, ACopyKeepsTheAccessOfWhatItCopiesButNeverForOthers) {
  start(QString());
  const std::optional<unsigned> other = platform::testing::otherGroup();
  struct Case {
    const char* name;
    unsigned source, copy;
  };
  // The copy keeps owner and group bits but drops those for others: 0644 gives 0640, and 0660
  // stays writable by the group.
  const Case cases[] = {{"closed.db", 0600, 0600}, {"group-reads.db", 0640, 0640}, {"open.db", 0644, 0640},
                        {"group-writes.log", 0660, 0660}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeFile(c.name, c.source);
    if (other) {
      // A uid of -1 leaves the owner alone and changes only the group.
      ASSERT_EQ(::chown(QFile::encodeName(path(c.name)).constData(), static_cast<uid_t>(-1), *other), 0);
    }
    const QString copy = path(QStringLiteral("copy-") + c.name);
    {
      QFile file(copy);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ::chmod(QFile::encodeName(copy).constData(), 0666);
    // The copy starts open to all, so its final mode shows that copyAccess set it.
    FileAccess::copyAccess(path(c.name), copy);
    const Access access = accessOf(copy);
    EXPECT_EQ(access.mode, c.copy);
    EXPECT_EQ(access.gid, accessOf(path(c.name)).gid);
  }
}

TEST_F(FileAccessTest, TheSettingsStoreFollowsTheRule) {
  start(QString());
  SettingsStore::setValue("Paths", "PATH_TO_REPORTS", path("layouts/"));
  // The file is widened between two writes; the second write brings it back to 0600.
  ASSERT_EQ(::chmod(QFile::encodeName(SettingsStore::filePath()).constData(), 0644), 0);
  SettingsStore::setValue("Paths", "PRINT_TO_FOLDER", path("reports"));
  EXPECT_EQ(accessOf(SettingsStore::filePath()).mode, 0600u);
}

}  // namespace
