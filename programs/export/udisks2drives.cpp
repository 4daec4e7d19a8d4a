/*
 * Keeps the list of mounted file systems on removable drives from UDisks2's object manager. The
 * list is fetched whole by an asynchronous GetManagedObjects after construction and after every
 * added, removed or changed object, with at most one fetch in flight. takeObjects turns each reply
 * into the list and the drive facts that Eject needs, and takeList compares it with the last list,
 * emitting removals, arrivals and Refreshed. A failed fetch puts the mount table in its place.
 * Eject chains Unmount on the file system, then Eject or PowerOff on its drive, and ends with one
 * EjectFinished.
 */
#include "programs/export/udisks2drives.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QStorageInfo>

#include <functional>

namespace outfeed {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
// Each asynchronous call may wait up to 30 seconds before its reply becomes a time-out error.
constexpr int kTimeoutMs = 30000;

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// A byte string of UDisks2 ends with a NUL.
QString fromBytes(QByteArray bytes) {
  while (bytes.endsWith('\0')) bytes.chop(1);
  // Every trailing NUL is dropped before decoding with the local 8-bit codec, e.g. "/media/x"
  // followed by one NUL gives "/media/x".
  return QString::fromLocal8Bit(bytes);
}

// MountPoints is an array of byte strings. Inside a demarshalled property map it may still be a
// raw QDBusArgument or already a QByteArrayList, and both forms are read. An empty list means the
// file system is not mounted.
QStringList mountPoints(const QVariant& value) {
  QStringList points;
  if (value.canConvert<QDBusArgument>()) {
    const QDBusArgument argument = value.value<QDBusArgument>();
    QByteArrayList list;
    argument >> list;
    for (const QByteArray& bytes : list) points << fromBytes(bytes);
  } else {
    for (const QByteArray& bytes : value.value<QByteArrayList>()) points << fromBytes(bytes);
  }
  return points;
}

// Gives "error name: message", so callers can look for the UDisks2 error name in it.
QString errorText(const QDBusMessage& reply) { return reply.errorName() + QStringLiteral(": ") + reply.errorMessage(); }

}  // namespace

UDisks2Drives::UDisks2Drives(QDBusConnection bus, QObject* parent) : IRemovableDrives(parent), m_bus(std::move(bus)) {
  // The registrations let qdbus_cast read GetManagedObjects' nested maps and let RemovableDrive
  // travel in signals.
  qRegisterMetaType<RemovableDrive>();
  qDBusRegisterMetaType<InterfaceMap>();
  qDBusRegisterMetaType<ManagedObjects>();
  m_bus.connect(kService, kRoot, kObjectManager, QStringLiteral("InterfacesAdded"), this, SLOT(somethingChanged()));
  m_bus.connect(kService, kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"), this, SLOT(somethingChanged()));
  // An empty path takes PropertiesChanged from every object of the service, which is how a mount
  // or unmount of a file system is seen.
  m_bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this, SLOT(somethingChanged()));
  // Drives stays empty and Ready false until this first reply is taken.
  refresh();
}

// The signal's contents are ignored: any change asks for the full list again.
void UDisks2Drives::somethingChanged() { refresh(); }

void UDisks2Drives::call(const QString& path, const QString& interface, const QString& method,
                         const std::function<void(const QDBusMessage&)>& done) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  // Unmount, Eject and PowerOff each take an options dictionary, sent empty here;
  // GetManagedObjects takes no argument.
  if (method != QStringLiteral("GetManagedObjects")) message << QVariantMap();  // the options a{sv}
  // The watcher is a child of this object and the callback is bound to it, so a reply that comes
  // after this object is gone runs nothing.
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done] {
    // deleteLater defers the deletion, so the reply is still read from a live watcher on the next
    // line.
    watcher->deleteLater();
    done(watcher->reply());
  });
}

void UDisks2Drives::refresh() {
  // One list at a time; a change that comes meanwhile asks once more.
  if (m_refreshing) {
    m_refreshAgain = true;
    return;
  }
  m_refreshing = true;
  call(kRoot, kObjectManager, QStringLiteral("GetManagedObjects"), [this](const QDBusMessage& reply) {
    takeObjects(reply);
    m_refreshing = false;
    if (m_refreshAgain) {
      m_refreshAgain = false;
      refresh();
    }
  });
}

void UDisks2Drives::takeObjects(const QDBusMessage& reply) {
  // An error reply (no service, or a time-out) switches to the mount table. The UDisks2 facts of
  // the last good list are left as they were, since Eject refuses while the mount table stands in.
  if (reply.type() == QDBusMessage::ErrorMessage) {
    m_mountTable = true;
    QHash<QString, RemovableDrive> drives;
    for (const RemovableDrive& drive : MountTableDrives()) drives.insert(drive.id, drive);
    takeList(drives);
    return;
  }
  m_mountTable = false;
  const ManagedObjects objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
  QHash<QString, DriveFacts> facts;
  // The first pass collects drives that are removable or take removable media, keyed by drive
  // path. The map is ordered by path, not by kind, so a block device may come before its drive;
  // that is why a second pass follows.
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    if (!it->contains(kDrive)) continue;
    const QVariantMap drive = it->value(kDrive);
    const bool removable = drive.value(QStringLiteral("Removable")).toBool();
    const bool media = drive.value(QStringLiteral("MediaRemovable")).toBool();
    if (!removable && !media) continue;
    facts.insert(it.key().path(), {drive.value(QStringLiteral("Ejectable")).toBool(), media,
                                   drive.value(QStringLiteral("CanPowerOff")).toBool()});
  }
  QHash<QString, RemovableDrive> drives;
  QHash<QString, QString> driveOf;
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    // A file system is kept only if it has both interfaces, belongs to a drive from the first pass
    // and has a mount point. Only its first mount point is used.
    if (!it->contains(kFilesystem) || !it->contains(kBlock)) continue;
    const QString drivePath = it->value(kBlock).value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
    if (!facts.contains(drivePath)) continue;
    const QStringList points = mountPoints(it->value(kFilesystem).value(QStringLiteral("MountPoints")));
    if (points.isEmpty()) continue;
    // The id is the file system's object path, which is what Eject sends Unmount to.
    const QString id = it.key().path();
    drives.insert(id, {id, points.front(), it->value(kBlock).value(QStringLiteral("IdLabel")).toString()});
    driveOf.insert(id, drivePath);
  }
  m_driveFacts = facts;
  m_driveOf = driveOf;
  takeList(drives);
}

// m_ready is set before any signal so that slots already see Ready() true. Removals are emitted
// before arrivals, and Refreshed follows every list, even an unchanged one. An id kept across
// lists emits nothing, even if its mount point or label changed.
void UDisks2Drives::takeList(const QHash<QString, RemovableDrive>& drives) {
  const QHash<QString, RemovableDrive> before = m_drives;
  m_drives = drives;
  m_ready = true;
  for (auto it = before.begin(); it != before.end(); ++it)
    if (!drives.contains(it.key())) emit DriveRemoved(it.key());
  for (auto it = drives.begin(); it != drives.end(); ++it)
    if (!before.contains(it.key())) emit DriveArrived(it.value());
  emit Refreshed();
}

void UDisks2Drives::Eject(const QString& id) {
  // Refused at once, with no bus call, when the mount table stands in or the id is not in the
  // current list. EjectFinished then comes within this call.
  if (m_mountTable || !m_drives.contains(id)) {
    emit EjectFinished(id, false,
                       m_mountTable ? QStringLiteral("no UDisks2 service: the drive cannot be ejected")
                                    : QStringLiteral("no such drive: %1").arg(id));
    return;
  }
  // The drive path is fixed now, so a refresh during the Unmount does not change which drive the
  // second step goes to.
  const QString drivePath = m_driveOf.value(id);
  call(id, kFilesystem, QStringLiteral("Unmount"), [this, id, drivePath](const QDBusMessage& reply) {
    // A failed Unmount ends the chain without touching the drive.
    if (reply.type() == QDBusMessage::ErrorMessage) {
      emit EjectFinished(id, false, errorText(reply));
      return;
    }
    driveStep(id, drivePath);
  });
}

void UDisks2Drives::driveStep(const QString& id, const QString& drivePath) {
  // The facts come from the latest list when the Unmount has finished. A drive path no longer
  // known gives all flags false, so it ends as success with no drive call.
  const DriveFacts facts = m_driveFacts.value(drivePath);
  QString method;
  // Eject is used only for a drive with removable media that can eject. Otherwise it is PowerOff
  // if the drive can, so an ejectable drive without removable media is powered off.
  if (facts.mediaRemovable && facts.ejectable) method = QStringLiteral("Eject");
  else if (facts.canPowerOff) method = QStringLiteral("PowerOff");
  if (method.isEmpty()) {
    emit EjectFinished(id, true, QString());  // unmounted: safe to pull
    return;
  }
  call(drivePath, kDrive, method, [this, id](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) emit EjectFinished(id, false, errorText(reply));
    else emit EjectFinished(id, true, QString());
  });
}

// Reads the mount table without the bus. Volumes rooted under /media/ or /run/media/ are kept with
// the id "mount:" plus the root, e.g. /media/lab/STICK gets "mount:/media/lab/STICK".
QList<RemovableDrive> UDisks2Drives::MountTableDrives() {
  QList<RemovableDrive> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    if (!root.startsWith(QStringLiteral("/media/")) && !root.startsWith(QStringLiteral("/run/media/"))) continue;
    drives.append({QStringLiteral("mount:") + root, root, volume.name()});
  }
  return drives;
}

}  // namespace outfeed
