// The detailed view's password through the real hash: set with the program's command, accepted in any
// case, refused when wrong, not trusted in a file others may write, and none when the file is missing.
// The program itself: usage and exit code 2 for an unknown option, and a second copy refused.
#include "programs/logviewer/detailpassword.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fullfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using logscope::DetailPassword;

namespace {

QProcessEnvironment environment(const QTemporaryDir& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(DetailPassword::kLocationVariable), folder.filePath(QStringLiteral("admin/admin.ini")));
  env.insert(QStringLiteral("TMPDIR"), folder.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

TEST(DetailPassword, IsSetByTheCommandAndVerifiedThroughItsHash) {
  QTemporaryDir folder;
  QProcess set;
  set.setProcessEnvironment(environment(folder));
  set.start(QStringLiteral(VL_LOGVIEW_PROGRAM), {QStringLiteral("--set-password")});
  ASSERT_TRUE(set.waitForStarted());
  set.write("Tiger7-Lamp\n");
  set.closeWriteChannel();
  ASSERT_TRUE(set.waitForFinished(60000));
  EXPECT_EQ(set.exitCode(), 0) << set.readAllStandardError().toStdString();
  const QString path = folder.filePath(QStringLiteral("admin/admin.ini"));
  const QByteArray stored = [&] {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }();
  EXPECT_TRUE(stored.contains("$argon2id$"));
  EXPECT_FALSE(stored.toUpper().contains("TIGER7-LAMP"));

  const DetailPassword password(path);
  ASSERT_TRUE(password.isSet()) << password.problem().toStdString();
  EXPECT_TRUE(password.verify(QStringLiteral("Tiger7-Lamp")));
  EXPECT_TRUE(password.verify(QStringLiteral("tiger7-lamp")));
  EXPECT_FALSE(password.verify(QStringLiteral("Tiger7-Lam")));
  EXPECT_FALSE(password.verify(QString()));
}

TEST(DetailPassword, IsNoneWhenMissingOrInAFileOthersMayWrite) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("admin.ini"));
  EXPECT_FALSE(DetailPassword(path).isSet());
  EXPECT_TRUE(DetailPassword(path).problem().contains(path));
  DetailPassword::set(path, QStringLiteral("secret1"));
  EXPECT_TRUE(DetailPassword(path).verify(QStringLiteral("SECRET1")));
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOther);
  const DetailPassword open(path);
  EXPECT_FALSE(open.isSet());
  EXPECT_FALSE(open.verify(QStringLiteral("secret1")));
  EXPECT_TRUE(open.problem().contains(QStringLiteral("not trusted")));
  EXPECT_THROW(DetailPassword::set(path, QString()), platform::Error);
}

// The rule on the file's and its folder's owners and modes, for an account other than root.
TEST(DetailPassword, IsTrustedOnlyWhenRootOrTheViewerOwnsFileAndFolderAndNobodyElseMayWrite) {
  const uid_t viewer = 1000;
  const struct {
    uid_t fileOwner;
    mode_t fileMode;
    uid_t folderOwner;
    mode_t folderMode;
    const char* refusal;  // what the reason says, or null when trusted
  } cases[] = {
      {0, 0644, 0, 0755, nullptr},
      {viewer, 0600, viewer, 0700, nullptr},
      {0, 0600, viewer, 0755, nullptr},
      {2000, 0644, 0, 0755, "admin.ini belongs to account 2000"},
      {2000, 0600, 2000, 0700, "admin.ini belongs to account 2000"},
      {0, 0664, 0, 0755, "may be written by its group"},
      {0, 0646, 0, 0755, "may be written by every account"},
      {0, 0644, 2000, 0755, "the folder /etc/vl of /etc/vl/admin.ini belongs to account 2000"},
      {0, 0644, 0, 0775, "the folder /etc/vl of /etc/vl/admin.ini may be written by its group"},
      {0, 0644, 0, 01777, "may be written by every account (the file could be replaced)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal ? c.refusal : "trusted");
    struct stat file {};
    file.st_uid = c.fileOwner;
    file.st_mode = S_IFREG | c.fileMode;
    struct stat folder {};
    folder.st_uid = c.folderOwner;
    folder.st_mode = S_IFDIR | c.folderMode;
    const QString problem = DetailPassword::trustProblem(QStringLiteral("/etc/vl/admin.ini"), file, QStringLiteral("/etc/vl"), folder, viewer);
    if (!c.refusal) {
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
      continue;
    }
    EXPECT_TRUE(problem.contains(QLatin1String(c.refusal))) << problem.toStdString();
    EXPECT_TRUE(problem.endsWith(QStringLiteral("its password is not trusted"))) << problem.toStdString();
  }
}

// The same rule on real files: another account's file, or a file in another account's or an open
// folder, is not trusted. Changing owners needs root; as another account the rule's own test stands.
TEST(DetailPassword, AFileAnotherAccountCouldHavePutThereIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  QTemporaryDir top;
  const QString folder = top.filePath(QStringLiteral("admin"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/admin.ini");
  DetailPassword::set(path, QStringLiteral("secret1"));
  const QByteArray file = QFile::encodeName(path);
  const QByteArray dir = QFile::encodeName(folder);
  ASSERT_EQ(::chmod(dir.constData(), 0755), 0);
  ASSERT_TRUE(DetailPassword(path).verify(QStringLiteral("secret1")));
  const uid_t other = 54321;
  const struct {
    const char* what;
    std::function<void()> change;
    std::function<void()> undo;
  } cases[] = {
      {"belongs to account 54321", [&] { ASSERT_EQ(::chown(file.constData(), other, 0), 0); },
       [&] { ASSERT_EQ(::chown(file.constData(), 0, 0), 0); }},
      {"the folder", [&] { ASSERT_EQ(::chown(dir.constData(), other, 0), 0); },
       [&] { ASSERT_EQ(::chown(dir.constData(), 0, 0), 0); }},
      {"may be written by every account", [&] { ASSERT_EQ(::chmod(dir.constData(), 0777), 0); },
       [&] { ASSERT_EQ(::chmod(dir.constData(), 0755), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const DetailPassword password(path);
    EXPECT_FALSE(password.isSet());
    EXPECT_FALSE(password.verify(QStringLiteral("secret1")));
    EXPECT_TRUE(password.problem().contains(QLatin1String(c.what))) << password.problem().toStdString();
    c.undo();
    EXPECT_TRUE(DetailPassword(path).verify(QStringLiteral("secret1")));
  }
}

// A link to the password file is judged by the folder the file really lies in: a safe folder makes it
// trusted though the link lies in a folder anyone may write, and a folder anyone may write makes it
// untrusted though the link lies in a safe one. Owners stay as they are, so this holds for any account.
TEST(DetailPassword, IsJudgedByTheFolderItReallyLiesInNotByThatOfALinkToIt) {
  QTemporaryDir top;
  const QString safe = top.filePath(QStringLiteral("safe"));
  const QString open = top.filePath(QStringLiteral("open"));
  for (const auto& [folder, mode] : {std::pair{safe, 0755}, std::pair{open, 0777}}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(mode)), 0);
  }
  const struct {
    QString file;
    QString link;
    bool trusted;
  } cases[] = {
      {safe + QStringLiteral("/admin.ini"), open + QStringLiteral("/link.ini"), true},
      {open + QStringLiteral("/admin.ini"), safe + QStringLiteral("/link.ini"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.toStdString() + " -> " + c.file.toStdString());
    DetailPassword::set(c.file, QStringLiteral("secret1"));
    ASSERT_TRUE(QFile::link(c.file, c.link));
    const DetailPassword password(c.link);
    EXPECT_EQ(password.isSet(), c.trusted) << password.problem().toStdString();
    EXPECT_EQ(password.isTrusted(), c.trusted);
    EXPECT_EQ(password.verify(QStringLiteral("secret1")), c.trusted);
    if (!c.trusted) {
      EXPECT_TRUE(password.problem().contains(QStringLiteral("the folder %1 ").arg(open))) << password.problem().toStdString();
    }
    ASSERT_TRUE(QFile::remove(c.link));
    ASSERT_TRUE(QFile::remove(c.file));
  }
}

// On a full disk the command says the password was not set, ends non-zero, and the old password
// stays. With a real tmpfs the program itself runs; with the injected failure (it cannot reach
// another process) the routine the command calls does.
TEST(DetailPassword, ANewPasswordThatCannotBeWrittenLeavesTheOldOne) {
  platform::testing::FullFolder full;
  const QString path = full.filePath(QStringLiteral("admin.ini"));
  DetailPassword::set(path, QStringLiteral("old-one"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  const auto setByCommand = [&](const char* password) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(DetailPassword::kLocationVariable), path);
    QProcess set;
    set.setProcessEnvironment(env);
    set.start(QStringLiteral(VL_LOGVIEW_PROGRAM), {QStringLiteral("--set-password")});
    EXPECT_TRUE(set.waitForStarted());
    set.write(password);
    set.closeWriteChannel();
    EXPECT_TRUE(set.waitForFinished(60000));
    return std::pair{set.exitCode(), QString::fromUtf8(set.readAllStandardError())};
  };
  full.fill();
  if (full.realTmpfs()) {
    const auto [code, said] = setByCommand("new-one\n");
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(said.contains(QStringLiteral("the password was not set: ") + path + QStringLiteral(" cannot be written: the disk is full")))
        << said.toStdString();
  } else {
    try {
      DetailPassword::set(path, QStringLiteral("new-one"));
      ADD_FAILURE() << "the failed write was not reported";
    } catch (const platform::Error& error) {
      EXPECT_EQ(error.description(), path + QStringLiteral(" cannot be written: the disk is full"));
    }
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  file.close();
  EXPECT_TRUE(DetailPassword(path).verify(QStringLiteral("old-one")));
  EXPECT_EQ(full.entries(), QStringList{QStringLiteral("admin.ini")});

  full.free();
  if (full.realTmpfs())
    EXPECT_EQ(setByCommand("new-one\n").first, 0);
  else
    DetailPassword::set(path, QStringLiteral("new-one"));
  EXPECT_TRUE(DetailPassword(path).verify(QStringLiteral("new-one")));
}

TEST(LogviewProgram, RefusesAnUnknownOptionWithItsUsage) {
  QTemporaryDir folder;
  QProcess program;
  program.setProcessEnvironment(environment(folder));
  program.start(QStringLiteral(VL_LOGVIEW_PROGRAM), {QStringLiteral("--colour")});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_TRUE(program.readAllStandardError().contains("--set-password"));  // the usage
}

TEST(LogviewProgram, RefusesASecondCopyAndEndsCleanlyOnSigterm) {
  strongbox::testsupport::StrongboxTestDatabase db;
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), db.errorsPath());
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_LANGDB"), db.languagesPath());
  QTemporaryDir folder;
  QProcessEnvironment env = environment(folder);
  env.insert(QStringLiteral("VARENLUX1000_SETTINGS"), qEnvironmentVariable("VARENLUX1000_SETTINGS"));
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(VL_LOGVIEW_PROGRAM), {});
  ASSERT_TRUE(first.waitForStarted());
  // The first copy holds its lock once it runs; wait for it by the file, not by the clock.
  const QString lock = folder.filePath(QStringLiteral("vl-logview-%1.lock").arg(::getuid()));
  for (int i = 0; i < 600 && !QFile::exists(lock); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(lock));
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(VL_LOGVIEW_PROGRAM), {});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 3);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(lock));
}

}  // namespace
