#pragma once
// The layer's log: one time-stamped line per frame, control character and event, while a path is
// set. The file is created readable by its owner only (0600), since it holds patient data; the
// password field of every header record is written as "***".
#include "platform/astm/controlcharacters.h"

#include <QByteArray>
#include <QString>
#include <mutex>

namespace platform::astm {

class LinkLog {
 public:
  LinkLog() = default;
  ~LinkLog();
  LinkLog(const LinkLog&) = delete;
  LinkLog& operator=(const LinkLog&) = delete;

  // A path switches the log on (appending), the empty text off. False when the file cannot be
  // opened; the log is off then.
  bool setPath(const QString& path);
  QString path() const;
  void setControlCharacters(const ControlCharacters& cc);

  void frame(bool outgoing, const QByteArray& bytes, const QString& comment);
  void event(const QString& text);

  // The bytes of a frame (or several) with the header's password replaced; `continuing` carries a
  // password that an intermediate frame cut, per direction.
  static QByteArray maskPassword(const QByteArray& bytes, const ControlCharacters& cc, bool& continuing, char& field);

 private:
  void writeLine(const QString& text);

  mutable std::mutex m_mutex;
  int m_fd = -1;
  QString m_path;
  ControlCharacters m_cc;
  bool m_continuing[2] = {false, false};
  char m_field[2] = {'|', '|'};
};

}  // namespace platform::astm
