/*
 * Reads and writes the long patient layout file that the report writer loads, turning every
 * failure into one platform error that carries the editor's number and the procedure name. Save
 * runs in a fixed order: write the design to text and parse it back, check the layout contract,
 * stage the new text beside the file, copy the present file to its backup, put the staged text in
 * place, and reload the file from disk. A failed reload writes back the previous bytes, or removes
 * the file when there was none before. fingerprint supplies the digest used to notice changes made
 * from outside.
 */
#include "programs/layouteditor/layoutfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "platform/core/error.h"
#include "platform/core/wholefile.h"
#include "platform/reporting/layouterror.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/layoutwriter.h"
#include "programs/layouteditor/layoutcontract.h"
#include "programs/layouteditor/layoutsmitherrors.h"
#include "reports/reportmanager.h"

namespace layoutsmith {

namespace {

// Never returns, because every refusal throws; this is why load needs no return after its catch
// branch.
[[noreturn]] void refuse(const QString& procedure, const QString& reason) {
  throw platform::Error(kEditReportError, QStringLiteral("LayoutFile::") + procedure, reason);
}

// Replaces `path` with `text` whole, or leaves it as it was.
void replaceWhole(const QString& path, const QByteArray& text) {
  // If writing the bytes back fails, the refusal carries that write's description instead of the
  // reload's reason.
  if (const auto failure = platform::WholeFile::write(path, text)) refuse(QStringLiteral("Save"), failure->description);
}

}  // namespace

QString LayoutFile::fileName() {
  // The base name comes from the report manager's conversion of PatientLong, so it follows the
  // name the report writer asks for.
  return docuforge::ReportManager::ConvertReportName(globals::PatientLong) + QStringLiteral(".rpx");
}

// Looked up on every call, so backupPath and save use the file the loader would find at that
// moment.
QString LayoutFile::path() const { return reporting::LayoutLoader::findFile(m_folder + fileName()); }

reporting::ReportLayout LayoutFile::load() const {
  try {
    return reporting::LayoutLoader::loadFile(path());
  } catch (const reporting::LayoutError& error) {
    refuse(QStringLiteral("Load"), QStringLiteral("the layout cannot be loaded: ") + error.text());
  }
}

void LayoutFile::save(const reporting::ReportLayout& design) const {
  const QString target = path();
  const QByteArray text = reporting::LayoutWriter::toText(design);
  try {
    // Runs before any disk access: the written text must parse back equal to the design, so a
    // design the writer cannot express is refused while the file stays untouched.
    if (reporting::LayoutLoader::loadText(text, target) != design)
      refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: the design does not read back as it was written").arg(target));
  } catch (const reporting::LayoutError& error) {
    refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: the design would not load: %2").arg(target, error.text()));
  }
  // A design that lacks any control the report writer fills in is never written.
  const QString lacking = LayoutContract::missing(design);
  if (!lacking.isEmpty()) refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: %2").arg(target, lacking));

  // The new text is on disk beside the layout before the backup copy is touched, and the backup copy
  // is whole before the layout is replaced: a full disk leaves both as they were.
  platform::WholeFile next(target);
  if (const auto failure = next.prepare(text))
    refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: %2; the previous layout stays").arg(target, failure->reason));
  QByteArray previous;
  // With no file yet there is no backup, and a failed reload later removes the new file instead of
  // restoring one.
  const bool existed = QFileInfo::exists(target);
  if (existed) {
    QFile old(target);
    if (!old.open(QIODevice::ReadOnly))
      refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: the present layout cannot be read for its backup copy: %2")
                                         .arg(target, old.errorString()));
    // The previous bytes are also kept in memory, so they can be written back if the reload below
    // fails.
    previous = old.readAll();
    if (const auto failure = platform::WholeFile::write(backupPath(), previous))
      refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: its backup copy %2; the layout and its backup copy stay as they were")
                                         .arg(target, failure->description));
  }
  if (const auto failure = next.putInPlace())
    refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: %2; the previous layout stays").arg(target, failure->reason));

  // What the report writer will read now.
  QString reason;
  try {
    // Reads the saved file through the loader as the report writer would; a load error and a
    // difference both lead to putting the previous state back.
    if (reporting::LayoutLoader::loadFile(target) != design) reason = QStringLiteral("the saved file does not read back as the design");
  } catch (const reporting::LayoutError& error) {
    reason = QStringLiteral("the saved file does not load: ") + error.text();
  }
  if (reason.isEmpty()) return;
  if (existed)
    replaceWhole(target, previous);
  else
    QFile::remove(target);
  refuse(QStringLiteral("Save"), QStringLiteral("%1 not saved: %2; the previous layout stays").arg(target, reason));
}

// Empty when the file is missing or unreadable, so two missing files give equal fingerprints;
// otherwise it is the 32-byte SHA-256 of the whole file.
QByteArray LayoutFile::fingerprint() const {
  QFile file(path());
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result();
}

}  // namespace layoutsmith
