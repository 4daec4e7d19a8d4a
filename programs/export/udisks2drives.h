#pragma once
// Removable drives through UDisks2 on the system bus: the file systems (with a mount point) of drives
// that are removable or take removable media, followed through the ObjectManager's InterfacesAdded
// and InterfacesRemoved and the file systems' PropertiesChanged (a mount comes after its block
// device). Eject unmounts the file system (Filesystem.Unmount), then ejects the drive (Drive.Eject)
// when it takes removable media and can eject, else powers it off (Drive.PowerOff) when it can.
// Every call is asynchronous with a time-out; failures name the bus's error.
//
// Without a UDisks2 service, the mount table stands in: file systems mounted under /media or
// /run/media count as removable drives, and Eject says that it cannot eject without UDisks2. No
// program is started and no shell is used.
#include "programs/export/iremovabledrives.h"

#include <QDBusConnection>
#include <QHash>
#include <QVariantMap>
#include <functional>

class QDBusMessage;

namespace outfeed {

class UDisks2Drives : public IRemovableDrives {
  Q_OBJECT

 public:
  explicit UDisks2Drives(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

  QList<RemovableDrive> Drives() const override { return m_drives.values(); }
  void Eject(const QString& id) override;
  // True once the first list has come (from UDisks2 or from the mount table).
  bool Ready() const { return m_ready; }
  bool UsesMountTable() const { return m_mountTable; }

  // Removable drives of the mount table (its file systems under /media and /run/media).
  static QList<RemovableDrive> MountTableDrives();

 signals:
  void Refreshed();

 private slots:
  void somethingChanged();

 private:
  struct DriveFacts {
    bool ejectable = false;
    bool mediaRemovable = false;
    bool canPowerOff = false;
  };
  void refresh();
  void takeObjects(const QDBusMessage& reply);
  void takeList(const QHash<QString, RemovableDrive>& drives);
  void driveStep(const QString& id, const QString& drivePath);
  void call(const QString& path, const QString& interface, const QString& method,
            const std::function<void(const QDBusMessage&)>& done);

  QDBusConnection m_bus;
  QHash<QString, RemovableDrive> m_drives;
  QHash<QString, QString> m_driveOf;           // file system path -> drive path
  QHash<QString, DriveFacts> m_driveFacts;     // drive path -> what it can do
  bool m_ready = false;
  bool m_mountTable = false;
  bool m_refreshing = false;
  bool m_refreshAgain = false;
};

}  // namespace outfeed
