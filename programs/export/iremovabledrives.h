#pragma once
// Removable drives as the export screen sees them: the removable drives that hold a mounted file
// system, their arrival and removal, and eject (unmount, then eject or power off the drive). Eject
// answers later through EjectFinished; nothing here blocks. The program uses UDisks2Drives; tests use
// FakeRemovableDrives.
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>

namespace outfeed {

struct RemovableDrive {
  QString id;          // the drive's key for Eject
  QString mountPoint;  // where its file system is mounted
  QString label;       // the volume's label, or the empty text
  bool operator==(const RemovableDrive&) const = default;
};

class IRemovableDrives : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~IRemovableDrives() override = default;

  virtual QList<RemovableDrive> Drives() const = 0;
  virtual void Eject(const QString& id) = 0;

 signals:
  void DriveArrived(const outfeed::RemovableDrive& drive);
  void DriveRemoved(const QString& id);
  // `why` names the failure (the bus's error name and message) when ok is false.
  void EjectFinished(const QString& id, bool ok, const QString& why);
};

// True when a removable drive is present; a list that cannot be had counts as present, so that
// Eject stays usable.
bool RemovableDrivePresent(const IRemovableDrives* drives);

// The drive whose mount point holds the path, else the first drive; none when there is none.
std::optional<RemovableDrive> DriveFor(const IRemovableDrives& drives, const QString& path);

}  // namespace outfeed

Q_DECLARE_METATYPE(outfeed::RemovableDrive)
