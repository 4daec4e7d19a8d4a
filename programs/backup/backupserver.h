#pragma once
// Backup served to other programs on the D-Bus session bus (the program's --server mode). Each client
// has a Backup object of its own, made at its first call (reading the retention settings, opening the
// main database) and released when the client leaves the bus; its stage events go as D-Bus signals to
// that client alone. BackupAndArchive runs on the program's one thread and answers when the run has
// ended, after its signals; its error answers the call as "number|source|description".
//
// The object is served as a virtual object rather than through a generated adaptor, because the
// retention properties must refuse a value with an error: Qt answers an adaptor property's assignment
// itself and can neither refuse it nor tell which client assigned. The introspection and the clients'
// proxy still come from the one description (org.varenlux.Safekeep.Backup.xml).
#include "programs/backup/backup.h"

#include <QDBusVirtualObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace safekeep {

class BackupServer : public QDBusVirtualObject {
  Q_OBJECT

 public:
  static const QString kService;
  static const QString kPath;
  static const QString kInterface;
  static const QString kErrorName;

  // Makes a client's Backup (a test sets its free-space probe); by default a plain Backup.
  using BackupMaker = std::function<std::unique_ptr<Backup>()>;
  explicit BackupServer(BackupMaker makeBackup = {}, QObject* parent = nullptr);
  ~BackupServer() override;

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  // Releases the Backup of a client that left the bus.
  void Release(const QString& client);
  // How many clients have a Backup now.
  int objectCount() const { return static_cast<int>(m_objects.size()); }

 signals:
  // The bus name of a client that called, for the program to follow.
  void CalledBy(const QString& client);

 private:
  class ClientEvents;
  struct Served {
    std::unique_ptr<ClientEvents> events;
    std::unique_ptr<Backup> backup;
  };

  Backup& backupOf(const QDBusMessage& message, const QDBusConnection& connection);
  QDBusMessage answerProperty(const QDBusMessage& message, const QDBusConnection& connection);

  BackupMaker m_makeBackup;
  std::map<QString, Served> m_objects;
};

}  // namespace safekeep
