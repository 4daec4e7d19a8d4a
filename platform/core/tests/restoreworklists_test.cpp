// The lists of the work restores took away since the last start: each list's record says what it was
// measured against, and a list a later restore took back is covered by that one and not named.
#include "platform/core/restoreworklists.h"
#include "platform/core/wholefile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RestoreWorkLists;

namespace {

TEST(RestoreWorkLists, ARecordIsReadAsWrittenBesideItsListAndOneWithoutBaseOrCopyIsNone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString list = dir.filePath(QStringLiteral("before-restore-20261217-090000.work-after-backup.txt"));
  // The record sits beside its list under the same name, with .txt swapped for .record. No record
  // has been written yet, so reading gives none.
  EXPECT_EQ(RestoreWorkLists::recordOf(list), dir.filePath(QStringLiteral("before-restore-20261217-090000.work-after-backup.record")));
  EXPECT_FALSE(RestoreWorkLists::readRecord(list).has_value());
  // The base path holds a space, which shows that a path with spaces comes back whole from the
  // record.
  const RestoreWorkLists::Record written{dir.filePath(QStringLiteral("before restore/VARENLUX1000.db")),
                                         dir.filePath(QStringLiteral("backups/VARENLUX100020261217080000.bak")),
                                         dir.filePath(QStringLiteral("before-restore-20261217-085900.work-after-backup.txt"))};
  // writeRecord gives an empty text on success and otherwise a message saying what went wrong.
  ASSERT_EQ(RestoreWorkLists::writeRecord(list, written), QString());
  const auto read = RestoreWorkLists::readRecord(list);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->base, written.base);
  EXPECT_EQ(read->copy, written.copy);
  EXPECT_EQ(read->takesBack, written.takesBack);
  // A path that cannot stand on one line is refused, naming the record.
  EXPECT_TRUE(RestoreWorkLists::writeRecord(list, {QStringLiteral("a\nb"), written.copy, {}}).contains(RestoreWorkLists::recordOf(list)));
  const struct {
    const char* what;
    QByteArray text;
  } unusable[] = {{"empty", ""}, {"no base", "copy=/b/c.bak\n"}, {"no copy", "base=/a/VARENLUX1000.db\n"}, {"cut short", "base=/a/V"}};
  // Each text is written straight over the record, and WholeFile::write gives no value when it
  // succeeds. An empty text, one lacking base= or copy=, and one cut off inside its base line all
  // read as no record.
  for (const auto& c : unusable) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(platform::WholeFile::write(RestoreWorkLists::recordOf(list), c.text).has_value());
    EXPECT_FALSE(RestoreWorkLists::readRecord(list).has_value());
  }
}

TEST(RestoreWorkLists, AListALaterNotedListTakesBackIsNotStanding) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto list = [&](const char* name) { return dir.filePath(QLatin1String(name) + QStringLiteral(".work-after-backup.txt")); };
  // Every record shares one base and copy and differs only in the list it takes back; a null name
  // leaves that empty.
  const auto record = [&](const char* name, const char* takesBack) {
    return RestoreWorkLists::writeRecord(list(name), {dir.filePath(QStringLiteral("a/VARENLUX1000.db")), dir.filePath(QStringLiteral("c.bak")),
                                                       takesBack ? list(takesBack) : QString()});
  };
  ASSERT_EQ(record("one", nullptr), QString());
  ASSERT_EQ(record("two", "one"), QString());
  ASSERT_EQ(record("three", "two"), QString());
  ASSERT_EQ(record("apart", nullptr), QString());
  // round-a and round-b take each other back, so the last case below shows that such a loop leaves
  // both standing.
  ASSERT_EQ(record("round-a", "round-b"), QString());
  ASSERT_EQ(record("round-b", "round-a"), QString());
  const struct {
    const char* what;
    QStringList noted;
    QStringList standing;
  } cases[] = {
      {"one list", {list("one")}, {list("one")}},
      {"the second takes back the first", {list("one"), list("two")}, {list("two")}},
      {"a chain of three", {list("one"), list("two"), list("three")}, {list("three")}},
      // The later restore put back (its list dropped from the note): the one it took back names its work again.
      {"the taking list not noted", {list("one"), list("three")}, {list("one"), list("three")}},
      {"a list after work was done names its own", {list("one"), list("apart")}, {list("one"), list("apart")}},
      {"a list without a record", {list("one"), list("none")}, {list("one"), list("none")}},
      {"records taking each other back", {list("round-a"), list("round-b")}, {list("round-a"), list("round-b")}},
  };
  // standing keeps the noted lists in their noted order and drops one only when another noted
  // list's record takes it back. One, two, three leaves only three, while one, three leaves both,
  // because three takes back the unnoted two, not one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RestoreWorkLists::standing(c.noted), c.standing);
  }
}

TEST(RestoreWorkLists, TheNoteNamesOneListALine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString note = dir.filePath(QString::fromLatin1(RestoreWorkLists::kNoteName));
  QString problem;
  // With no note yet, the list is empty and no problem is reported.
  EXPECT_TRUE(RestoreWorkLists::noted(note, &problem).isEmpty());
  EXPECT_TRUE(problem.isEmpty());
  // A blank line names no list, and a space inside a path is kept as part of its name.
  ASSERT_FALSE(platform::WholeFile::write(note, "/d/before-restore-1.work-after-backup.txt\n\n/d/before restore 2.work-after-backup.txt\n").has_value());
  EXPECT_EQ(RestoreWorkLists::noted(note, &problem),
            QStringList({QStringLiteral("/d/before-restore-1.work-after-backup.txt"), QStringLiteral("/d/before restore 2.work-after-backup.txt")}));
  EXPECT_TRUE(problem.isEmpty());
}

}  // namespace
