#pragma once
// The results whose message's last frame was written to the LIS line and not yet answered, kept in a
// small file beside the main database. It is written on the link's thread right after the frame's
// bytes were handed to the line, with no wait for the disk: a host killed then leaves it behind (only a
// power cut could lose it, and then the results are sent again). A result noted in the database as
// sent but missing here never went: its last frame was still held when the host stopped.
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <mutex>

namespace hostlink {

class LastFramesWent {
 public:
  // `databasePath`: the main database; the file is named after it, in its folder.
  explicit LastFramesWent(const QString& databasePath);

  const QString& path() const { return m_path; }
  // Adds the results of a last frame that went. False when the file could not be written to the end.
  bool add(const QList<int32_t>& ids);
  // Takes the results off (before they are sent again, or once answered); the file goes when empty.
  // False when the file could not be written to the end: those results may still read as gone.
  bool forget(const QList<int32_t>& ids);
  // What the file holds (nothing when there is none); false with `why` when it cannot be read.
  bool read(QSet<int32_t>& ids, QString* why = nullptr) const;
  // Removes the file.
  bool clear();

 private:
  bool readLocked(QSet<int32_t>& ids, QString* why) const;
  bool writeLocked(const QSet<int32_t>& ids);

  QString m_path;
  mutable std::mutex m_mutex;
};

}  // namespace hostlink
