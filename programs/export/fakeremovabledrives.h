#pragma once
// Removable drives for tests and demonstrations: folders stand for the drives' mount points. A drive
// arrives and is removed when told; Eject removes it (or fails, when told to) and answers at once.
#include "programs/export/iremovabledrives.h"

#include <QHash>
#include <QStringList>

namespace outfeed {

class FakeRemovableDrives : public IRemovableDrives {
  Q_OBJECT

 public:
  using IRemovableDrives::IRemovableDrives;

  QList<RemovableDrive> Drives() const override { return m_drives; }
  void Eject(const QString& id) override;

  void Arrive(const RemovableDrive& drive);
  void Remove(const QString& id);
  // The next Eject of this drive fails with the reason.
  void FailEject(const QString& id, const QString& why) { m_failures.insert(id, why); }
  const QStringList& Ejected() const { return m_ejected; }

 private:
  QList<RemovableDrive> m_drives;
  QHash<QString, QString> m_failures;
  QStringList m_ejected;
};

}  // namespace outfeed
