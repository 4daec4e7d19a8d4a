#pragma once
// Every file the system writes is written whole or not at all. The content goes into a new file
// beside the target under a side name; every write, the sync to the disk and the close are checked,
// the side file must hold exactly the content, and only then is it renamed over the target. On any
// failure the side file is removed and the target is as it was (or still missing). QSaveFile is not
// used: in Qt 6.4 its commit() answers true when the final flush of a small file fails for lack of
// room, and the cut file then replaces the target.
//
// A read-only target is refused, as an editor would refuse it: a caller that may replace it makes
// it writable first. A symbolic link is followed to the end of its chain: the file the last link names
// is replaced and every link stays a link; links that go round in a loop are refused.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace platform {

class WholeFile {
 public:
  struct Failure {
    int code = 0;         // the system's error number (ENOSPC, EACCES, ...)
    QString reason;       // "the disk is full"
    QString description;  // "<file> cannot be written: the disk is full"
    bool diskFull() const;
  };
  struct Options {
    // The new file's access. Without it the file follows the access rule of what the programs write,
    // and a target found with wider access is noted as narrowed.
    std::optional<unsigned> mode;
  };

  // Replaces (or makes) `path` with `content`; nothing when it was written whole.
  [[nodiscard]] static std::optional<Failure> write(const QString& path, const QByteArray& content,
                                                    const Options& options = {});

  // The same in two steps, for a writer that must do something between the new file being safely on
  // disk and its taking the target's place (the layout editor's backup copy): prepare() writes and
  // syncs the side file, putInPlace() renames it over the target. A side file not put in place is
  // removed when the object ends.
  explicit WholeFile(QString path, Options options = {});
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  [[nodiscard]] std::optional<Failure> prepare(const QByteArray& content);
  // The same with the content read from `source` (from its start to its end) a part at a time, for
  // content too large to hold in memory (a long printout). A source that cannot be read is a failure
  // (EIO) as a write that fails is.
  [[nodiscard]] std::optional<Failure> prepare(QIODevice& source);
  [[nodiscard]] std::optional<Failure> putInPlace();

  // The reason in words for a system error number ("the disk is full").
  static QString reason(int code);

  // The file the last link of a chain of symbolic links names (`path` itself when it is no link), as
  // write() replaces it; an empty text with `error` set to ELOOP when the links go round in a loop.
  static QString endOfLinks(const QString& path, int& error);

  // The steps of writing a file, in their order, for the fault seam.
  enum class Step { Create, Access, Write, Sync, Size, Close, Rename };
  static const char* stepName(Step step);

  // For tests: a fault asked at each step of each file with the path the caller named and the
  // content's size; a non-zero answer is taken as that step's error (ENOSPC for a full disk). At Size
  // it stands for a side file found shorter than its content.
  using WriteFault = std::function<int(Step step, const QString& path, qint64 size)>;
  static void setWriteFault(WriteFault fault);

 private:
  std::optional<Failure> failed(int code, const QString& why = {}) const;
  // Writes the side file: `writeContent` puts the `size` bytes of the content into the open file and
  // answers false with errno set when it cannot.
  std::optional<Failure> prepareWith(qint64 size, const std::function<bool(int fd)>& writeContent);
  void discard();

  std::optional<Failure> injected(Step step, qint64 size) const;

  QString m_path;           // as the caller named it
  int m_resolveError = 0;   // why the links could not be followed (ELOOP); set with m_target
  QString m_target;         // the file replaced (the last link's file)
  Options m_options;
  QByteArray m_side;  // the side file while it is there
};

}  // namespace platform
