#pragma once
// Backup served to other programs on the D-Bus session bus (the program's --server mode).
//
// The retention properties are read from and written to the settings store on every call, so every
// client reads what is stored now, and a value out of range is answered as stored (a run refuses it);
// reading writes nothing. A run, like every Backup made, writes the five retention keys back as it reads
// them. BackupAndArchive makes a Backup of the stored settings and runs it on a thread of its own: the
// call is answered when the run has ended (a delayed reply, after the stage signals, which go to the
// caller alone), and meanwhile the server answers every other call; a second run asked for meanwhile is
// refused with RunInProgress. The run counts as over before its answer leaves, so a caller may ask for
// the next one the moment it is answered. A server ended during a run (SIGTERM, its clients gone) asks
// the run to stop at its next step (a copy, a deletion of the clean-up, a database of the compaction)
// and waits for it, and the caller is answered RunStopped. An error answers as
// "number|source|description", the source starting with the class (kErrorSource) where the error
// itself named none.
//
// The object is served as a virtual object rather than through a generated adaptor, because the
// retention properties must refuse a value with an error and the run must answer late: Qt answers an
// adaptor property's assignment itself and can neither refuse it nor tell which client assigned. The
// introspection and the clients' proxy still come from the one description
// (org.varenlux.Safekeep.Backup.xml).
#include "programs/backup/backup.h"

#include "platform/core/textserver.h"

#include <QDBusVirtualObject>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace safekeep {

class BackupServer : public QDBusVirtualObject {
  Q_OBJECT

 public:
  static const QString kService;
  static const QString kPath;
  static const QString kInterface;
  static const QString kErrorName;
  // The first part of an error's source when the error named none.
  static const QString kErrorSource;

  // Makes the Backup of a run (a test sets its free-space probe); by default a plain Backup.
  using BackupMaker = std::function<std::unique_ptr<Backup>()>;
  explicit BackupServer(BackupMaker makeBackup = {}, QObject* parent = nullptr);
  // Asks a run that is going on to stop at its next copy and waits for it; its caller is answered.
  ~BackupServer() override;

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  // Forgets a client that left the bus.
  void Release(const QString& client);
  // How many clients have called and not left.
  int clientCount() const { return static_cast<int>(m_clients.size()); }
  // Whether a run is going on: from the call that starts it until just before its answer leaves.
  bool running() const { return m_running; }
  // Called on the run's thread once its answer has left (a test holds the thread there).
  void setAfterAnswer(std::function<void()> afterAnswer) { m_afterAnswer = std::move(afterAnswer); }

 signals:
  // The bus name of a client that called, for the program to follow.
  void CalledBy(const QString& client);

 private:
  class ClientEvents;

  void follow(const QString& client);
  void startRun(const QDBusMessage& call, const QDBusConnection& connection);
  QDBusMessage answerProperty(const QDBusMessage& message);

  BackupMaker m_makeBackup;
  platform::TextServer m_texts;
  QSet<QString> m_clients;
  // The threads of the runs not yet ended (the last one's, and briefly the one before while it ends).
  QList<QThread*> m_runThreads;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  std::function<void()> m_afterAnswer;
};

}  // namespace safekeep
