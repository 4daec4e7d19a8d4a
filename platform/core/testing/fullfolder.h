#pragma once
// A folder on a full disk, for the tests of files written whole or not at all. Where this process may
// mount, it is a real small tmpfs that fill() fills up to the last byte; elsewhere it is an ordinary
// temporary folder and fill() makes every write of WholeFile to a file in it fail as a full disk does
// (ENOSPC). `kind()` says which of the two a test used; tests print it.
//
// leaveRoom(bytes) frees that much again (the tmpfs in whole pages, rounded up; the injected fault lets
// whole files through while they fit in that many bytes, and fails the first that does not); free()
// frees all.
#include "platform/core/testing/smalltmpfs.h"
#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace platform::testing {

class FullFolder {
 public:
  explicit FullFolder(qint64 bytes = 256 * 1024) : m_tmpfs(bytes) {
    std::cout << "full disk by " << kind().toStdString() << std::endl;
  }
  ~FullFolder() { WholeFile::setWriteFault({}); }
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;

  bool realTmpfs() const { return m_tmpfs.mounted(); }
  QString kind() const {
    return realTmpfs() ? QStringLiteral("a real small tmpfs")
                       : QStringLiteral("an injected write failure (%1)").arg(m_tmpfs.reason());
  }
  QString path() const { return realTmpfs() ? m_tmpfs.path() : m_plain.path(); }
  QString filePath(const QString& name) const { return QDir(path()).filePath(name); }
  // The files in the folder, the filler left out.
  QStringList entries() const {
    QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(kFiller);
    return names;
  }

  void fill() { leaveRoom(0); }
  void leaveRoom(qint64 bytes) {
    if (realTmpfs()) {
      const QString filler = m_tmpfs.filePath(kFiller);
      QFile::remove(filler);
      const qint64 filled = m_tmpfs.fill(kFiller);
      const qint64 pages = (bytes + 4095) / 4096 * 4096;
      ::truncate(QFile::encodeName(filler).constData(), std::max<qint64>(0, filled - pages));
      return;
    }
    auto left = std::make_shared<std::atomic<qint64>>(bytes);
    const QString folder = QDir(path()).absolutePath() + QLatin1Char('/');
    WholeFile::setWriteFault([left, folder](WholeFile::Step step, const QString& file, qint64 size) {
      if (step != WholeFile::Step::Write) return 0;
      if (!QFileInfo(file).absoluteFilePath().startsWith(folder)) return 0;
      if (left->load() < size) return ENOSPC;
      left->fetch_sub(size);
      return 0;
    });
  }
  void free() {
    QFile::remove(m_tmpfs.filePath(kFiller));
    WholeFile::setWriteFault({});
  }

 private:
  static inline const QString kFiller = QStringLiteral("filler");
  SmallTmpfs m_tmpfs;
  QTemporaryDir m_plain;
};

}  // namespace platform::testing
