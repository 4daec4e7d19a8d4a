// The detailed view's password through the real hash: set with the program's command, accepted in any
// case, refused when wrong, not trusted in a file others may write, and none when the file is missing.
// The program itself: usage and exit code 2 for an unknown option, and a second copy refused.
#include "programs/logviewer/detailpassword.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fullfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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
