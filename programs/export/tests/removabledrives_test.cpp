// Removable drives: the fake with folders as drives, and the UDisks2 client against a mock UDisks2
// service (python-dbusmock) on the test's private bus, so that the D-Bus calls are real.
#include "programs/export/fakeremovabledrives.h"
#include "programs/export/udisks2drives.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace outfeed {
namespace {

// Polls `done` for up to 20 seconds, letting queued events and D-Bus replies run for at most 50 ms
// between polls. It returns false only once the deadline has passed with `done` still false. Every
// bus-backed check here waits through it, since the client's replies and signals come only through
// the event loop.
bool eventually(const std::function<bool()>& done) {
  QDeadlineTimer deadline(20000);
  // True once `done` has said so, even if it would not say so again (a thread seen asleep).
  for (;;) {
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

// The fake does everything within the call: Arrive, Eject and their signals happen at once, so
// counts are checked right away with no waiting.
TEST(FakeRemovableDrives, DrivesArriveAreFoundByPathAndEjectOrFailToEject) {
  QTemporaryDir stickA, stickB;
  FakeRemovableDrives drives;
  QSignalSpy arrived(&drives, &IRemovableDrives::DriveArrived);
  QSignalSpy removed(&drives, &IRemovableDrives::DriveRemoved);
  QSignalSpy finished(&drives, &IRemovableDrives::EjectFinished);
  EXPECT_FALSE(RemovableDrivePresent(&drives));
  EXPECT_TRUE(RemovableDrivePresent(nullptr));  // no list at all keeps Eject usable
  drives.Arrive({QStringLiteral("a"), stickA.path(), QStringLiteral("A")});
  drives.Arrive({QStringLiteral("b"), stickB.path(), QStringLiteral("B")});
  EXPECT_EQ(arrived.count(), 2);
  EXPECT_TRUE(RemovableDrivePresent(&drives));
  // The test expects DriveFor to pick the drive whose folder holds the path, and the first drive
  // that arrived ("a") for a path under no drive.
  EXPECT_EQ(DriveFor(drives, stickB.filePath(QStringLiteral("x/ResultData.txt")))->id, QStringLiteral("b"));
  EXPECT_EQ(DriveFor(drives, QStringLiteral("/elsewhere/ResultData.txt"))->id, QStringLiteral("a"));
  EXPECT_EQ(DriveFor(drives, stickB.path() + QStringLiteral("x/file"))->id, QStringLiteral("a"));  // a name that only starts alike

  // FailEject arms one refusal for "a". The first Eject reports failure in argument 1 of
  // EjectFinished (id, success, message) and removes nothing. The next one succeeds and drops the
  // drive, leaving only "b".
  drives.FailEject(QStringLiteral("a"), QStringLiteral("busy"));
  drives.Eject(QStringLiteral("a"));
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished.at(0).at(1).toBool());
  EXPECT_EQ(removed.count(), 0);
  drives.Eject(QStringLiteral("a"));
  EXPECT_TRUE(finished.at(1).at(1).toBool());
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(drives.Drives().size(), 1);
}

class UDisks2DrivesTest : public ::testing::Test {
 protected:
  // The python-dbusmock process that owns the UDisks2 name on the test's session bus for one test;
  // it is started in SetUp and stopped in TearDown.
  QProcess mock;
  QDBusConnection bus = QDBusConnection::sessionBus();

  void SetUp() override {
    ASSERT_TRUE(bus.isConnected()) << "the test runs under dbus-run-session";
    // The mock's error output goes to the test's own, so a failing template shows its traceback.
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), QStringLiteral("--template"),
                QStringLiteral(VL_EXPORT_TESTS "/udisks2_mock.py")});
    ASSERT_TRUE(mock.waitForStarted());
    // Owned by this mock: the one of the test before may still hold the name for a moment after it ended.
    ASSERT_TRUE(eventually([&] {
      const QDBusReply<uint> owner = bus.interface()->servicePid(QStringLiteral("org.freedesktop.UDisks2"));
      return owner.isValid() && qint64(owner.value()) == mock.processId();
    })) << "the mock UDisks2 service did not come";
  }
  void TearDown() override {
    // Waiting for the end keeps this mock from running on into the next test's SetUp.
    mock.terminate();
    mock.waitForFinished();
  }
  // A call to the mock's own interface on one of its objects.
  QDBusMessage mockCall(const QString& path, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), path,
                                                          QStringLiteral("org.freedesktop.DBus.Mock"), method);
    message.setArguments(arguments);
    // bus.call blocks until the reply, so the mock has made its change before the test goes on. An
    // error comes back as an error message, not an exception.
    return bus.call(message);
  }
  QString addDrive(const QString& name, const QString& mountPoint, bool removable, bool ejectable, bool canPowerOff,
                   bool busy = false) {
    // The arguments are the name, the mount point, then the Removable, Ejectable and CanPowerOff
    // flags and the busy flag. The reply is the new file system's object path, which the tests
    // expect as the id the client gives the drive.
    const QDBusReply<QString> reply =
        mockCall(QStringLiteral("/org/freedesktop/UDisks2"), QStringLiteral("AddDrive"), {name, mountPoint, removable, ejectable, canPowerOff, busy});
    EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    return reply.value();
  }
  void removeDrive(const QString& name) {
    // Any reply that is not an error counts as done.
    EXPECT_EQ(mockCall(QStringLiteral("/org/freedesktop/UDisks2"), QStringLiteral("RemoveDrive"), {name}).type(),
              QDBusMessage::ReplyMessage);
  }
  // The names of the methods the mock object at the path was called with.
  QStringList callsOf(const QString& path) {
    // GetCalls replies with an array of (timestamp, method name, arguments) structures. The
    // timestamp and arguments are read only to step over them, and the names are kept in call
    // order.
    const QDBusMessage reply = mockCall(path, QStringLiteral("GetCalls"), {});
    QStringList names;
    const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
      quint64 when = 0;
      QString name;
      calls.beginStructure();
      calls >> when >> name;
      QVariantList args;
      calls >> args;
      calls.endStructure();
      names << name;
    }
    calls.endArray();
    return names;
  }
};

TEST_F(UDisks2DrivesTest, RemovableDrivesWithAMountedFileSystemArriveAndAreRemoved) {
  // Added before the client exists, so it is in the first list. Being neither removable nor taking
  // removable media, it never arrives.
  addDrive(QStringLiteral("sda"), QStringLiteral("/"), false, false, false);  // the system disk is not offered
  UDisks2Drives drives(bus);
  QSignalSpy arrived(&drives, &IRemovableDrives::DriveArrived);
  QSignalSpy removed(&drives, &IRemovableDrives::DriveRemoved);
  // Ready turns true only when the first GetManagedObjects reply has been taken, so the empty list
  // below is a real answer and not a list still being asked for.
  ASSERT_TRUE(eventually([&] { return drives.Ready(); }));
  EXPECT_FALSE(drives.UsesMountTable());
  EXPECT_TRUE(drives.Drives().isEmpty());

  const QString stick = addDrive(QStringLiteral("sdb"), QStringLiteral("/media/lab/STICK"), true, true, true);
  // The mock's InterfacesAdded makes the client fetch every object again. The new file system
  // arrives as a whole RemovableDrive in argument 0.
  ASSERT_TRUE(eventually([&] { return arrived.count() == 1; }));
  const auto drive = arrived.at(0).at(0).value<RemovableDrive>();
  EXPECT_EQ(drive.id, stick);
  EXPECT_EQ(drive.mountPoint, QStringLiteral("/media/lab/STICK"));
  // The label is the mock block device's IdLabel, which the test expects to be the upper-cased
  // name.
  EXPECT_EQ(drive.label, QStringLiteral("SDB"));
  EXPECT_TRUE(RemovableDrivePresent(&drives));

  removeDrive(QStringLiteral("sdb"));
  // InterfacesRemoved starts a refresh, and the drive missing from the new list is reported by its
  // id.
  ASSERT_TRUE(eventually([&] { return removed.count() == 1; }));
  EXPECT_EQ(removed.at(0).at(0).toString(), stick);
  EXPECT_FALSE(RemovableDrivePresent(&drives));
}

TEST_F(UDisks2DrivesTest, EjectUnmountsAndThenEjectsOrPowersOffTheDrive) {
  const QString ejects = addDrive(QStringLiteral("sdc"), QStringLiteral("/media/lab/CARD"), true, true, true);
  const QString powers = addDrive(QStringLiteral("sdd"), QStringLiteral("/media/lab/DISK"), true, false, true);
  UDisks2Drives drives(bus);
  // Both drives were added before the client, so they come in its first list. The spies made
  // afterwards see only what the ejects cause.
  ASSERT_TRUE(eventually([&] { return drives.Drives().size() == 2; }));
  QSignalSpy finished(&drives, &IRemovableDrives::EjectFinished);
  QSignalSpy removed(&drives, &IRemovableDrives::DriveRemoved);
  // Both ejects start before any reply comes, so the two chains of calls run side by side.
  drives.Eject(ejects);
  drives.Eject(powers);
  ASSERT_TRUE(eventually([&] { return finished.count() == 2; }));
  // Argument 2 of EjectFinished carries the bus error text and is printed when a chain failed.
  for (const QList<QVariant>& answer : finished) EXPECT_TRUE(answer.at(1).toBool()) << answer.at(2).toString().toStdString();
  // Unmount goes to the file system object and the drive call to the drive object. sdc is
  // ejectable and gets Eject; sdd is not and gets PowerOff.
  EXPECT_EQ(callsOf(ejects), QStringList{QStringLiteral("Unmount")});
  EXPECT_EQ(callsOf(QStringLiteral("/org/freedesktop/UDisks2/drives/sdc")), QStringList{QStringLiteral("Eject")});
  EXPECT_EQ(callsOf(QStringLiteral("/org/freedesktop/UDisks2/drives/sdd")), QStringList{QStringLiteral("PowerOff")});
  // Unmounted file systems are no longer offered.
  EXPECT_TRUE(eventually([&] { return removed.count() == 2; }));
}

TEST_F(UDisks2DrivesTest, AnEjectThatTheServiceRefusesNamesTheBusError) {
  // The last flag set makes the mock refuse the Unmount in this test.
  const QString busy = addDrive(QStringLiteral("sde"), QStringLiteral("/media/lab/BUSY"), true, true, true, true);
  UDisks2Drives drives(bus);
  ASSERT_TRUE(eventually([&] { return drives.Drives().size() == 1; }));
  QSignalSpy finished(&drives, &IRemovableDrives::EjectFinished);
  drives.Eject(busy);
  ASSERT_TRUE(eventually([&] { return finished.count() == 1; }));
  EXPECT_FALSE(finished.at(0).at(1).toBool());
  // The message holds the D-Bus error name, because the client reports the name and the message
  // together.
  EXPECT_TRUE(finished.at(0).at(2).toString().contains(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy")))
      << finished.at(0).at(2).toString().toStdString();
  // The failing Unmount ends the chain, so no Eject or PowerOff reaches the drive, and the drive
  // stays listed.
  EXPECT_TRUE(callsOf(QStringLiteral("/org/freedesktop/UDisks2/drives/sde")).isEmpty());
  EXPECT_EQ(drives.Drives().size(), 1);
}

TEST_F(UDisks2DrivesTest, WithoutTheServiceTheMountTableStandsInAndEjectSaysItCannot) {
  // Stopping the mock before the client is made makes GetManagedObjects fail, since nothing owns
  // the name any more.
  mock.terminate();
  mock.waitForFinished();
  // The name may stay registered for a moment after the process ends; the client is made only once
  // the bus says it is gone.
  ASSERT_TRUE(eventually([&] { return !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2")).value(); }));
  UDisks2Drives drives(bus);
  ASSERT_TRUE(eventually([&] { return drives.Ready(); }));
  EXPECT_TRUE(drives.UsesMountTable());
  // The count is whatever this machine has mounted under /media or /run/media, so the test
  // compares with the static list and not a fixed number.
  EXPECT_EQ(drives.Drives().size(), UDisks2Drives::MountTableDrives().size());
  QSignalSpy finished(&drives, &IRemovableDrives::EjectFinished);
  // EjectFinished comes within the call here, so the count is checked without waiting. The refusal
  // holds for any id while the mount table stands in.
  drives.Eject(QStringLiteral("mount:/media/none"));
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished.at(0).at(1).toBool());
}

}  // namespace
}  // namespace outfeed
