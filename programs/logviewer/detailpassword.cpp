/*
 * Reads and writes the hash of the detailed view's password in a settings file. The constructor
 * opens the file, stats the open handle and its real folder, and lets trustProblem judge them;
 * only when no owner or write-bit rule fails does it scan the [Logscope] section for the hash,
 * leaving m_hash, m_problem and m_trusted for isSet, verify, problem and isTrusted. verify and set
 * both start libsodium and upper-case the entry first, so "abc" and "ABC" hash alike. set writes a
 * whole new file holding just the section line and the key line.
 */
#include "programs/logviewer/detailpassword.h"

#include "platform/core/error.h"
#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logscope {

namespace {
// The section line is matched case-insensitively, but the key must start the line exactly as
// written here.
const char kSection[] = "[Logscope]";
const char kKey[] = "DETAIL_PASSWORD_HASH=";

// A negative result is the only failure; both verify and set call this before any hashing.
void initialiseSodium() {
  if (sodium_init() < 0)
    throw platform::Error(platform::RuntimeError::InvalidProcedureCall, QStringLiteral("DetailPassword"),
                          QStringLiteral("the password library could not start"));
}

QByteArray normalised(const QString& entry) { return entry.toUpper().toUtf8(); }
}  // namespace

QString DetailPassword::filePath() {
  const QString path = qEnvironmentVariable(kLocationVariable);
  return path.isEmpty() ? QStringLiteral("/etc/varenlux1000/admin.ini") : path;
}

DetailPassword::DetailPassword(QString path) : m_path(std::move(path)) {
  QFile file(m_path);
  // An unreadable file leaves m_trusted true, so the view counts as locked for want of a password,
  // not for distrust.
  if (!file.open(QIODevice::ReadOnly)) {
    m_problem = QStringLiteral("no password is set (%1 cannot be read)").arg(m_path);
    return;
  }
  // The file as opened (not a name that could be swapped afterwards), and the folder it really lies in.
  struct stat info {};
  struct stat folderInfo {};
  // The canonical path resolves links, so the folder stat'ed is the one the file really lies in.
  const QString folder = QFileInfo(QFileInfo(m_path).canonicalFilePath()).absolutePath();
  if (::fstat(file.handle(), &info) != 0 || ::stat(QFile::encodeName(folder).constData(), &folderInfo) != 0) {
    m_problem = QStringLiteral("%1 or its folder cannot be looked at: its password is not trusted").arg(m_path);
    m_trusted = false;
    return;
  }
  // The effective account is the viewer whose ownership counts alongside root.
  m_problem = trustProblem(m_path, info, folder, folderInfo, ::geteuid());
  m_trusted = m_problem.isEmpty();
  if (!m_trusted) return;
  bool inSection = false;
  // Each '[' line switches inSection on or off; a key in the section overwrites any earlier one,
  // and the hash is what follows the 21 key characters (sizeof counts the closing NUL, hence the
  // minus one).
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith('[')) inSection = line.compare(kSection, Qt::CaseInsensitive) == 0;
    else if (inSection && line.startsWith(kKey)) m_hash = line.mid(int(sizeof(kKey)) - 1);
  }
  // m_trusted stays true here: the file passed its checks but holds no hash.
  if (m_hash.isEmpty()) m_problem = QStringLiteral("no password is set in %1").arg(m_path);
}

QString DetailPassword::trustProblem(const QString& path, const struct stat& file, const QString& folder,
                                     const struct stat& folderInfo, uid_t viewer) {
  // Account 0 is root; any other owner fails the check.
  const auto trustedOwner = [viewer](uid_t owner) { return owner == 0 || owner == viewer; };
  const QString untrusted = QStringLiteral(": its password is not trusted");
  if (!trustedOwner(file.st_uid))
    return QStringLiteral("%1 belongs to account %2, neither root nor this account (%3)").arg(path).arg(file.st_uid).arg(viewer) +
           untrusted;
  // The rules run in order (file owner, file write bits, folder owner, folder write bits) and only
  // the first failing one is reported.
  if (file.st_mode & (S_IWGRP | S_IWOTH))
    return QStringLiteral("%1 may be written by %2").arg(path, (file.st_mode & S_IWOTH) ? QStringLiteral("every account")
                                                                                         : QStringLiteral("its group")) +
           untrusted;
  if (!trustedOwner(folderInfo.st_uid))
    return QStringLiteral("the folder %1 of %2 belongs to account %3, neither root nor this account (%4)")
               .arg(folder, path)
               .arg(folderInfo.st_uid)
               .arg(viewer) +
           untrusted;
  if (folderInfo.st_mode & (S_IWGRP | S_IWOTH))
    return QStringLiteral("the folder %1 of %2 may be written by %3 (the file could be replaced)")
               .arg(folder, path, (folderInfo.st_mode & S_IWOTH) ? QStringLiteral("every account") : QStringLiteral("its group")) +
           untrusted;
  return {};
}

// A hash read from an untrusted file never counts, because m_problem is then non-empty.
bool DetailPassword::isSet() const { return !m_hash.isEmpty() && m_problem.isEmpty(); }

bool DetailPassword::verify(const QString& entry) const {
  if (!isSet()) return false;
  initialiseSodium();
  const QByteArray text = normalised(entry);
  // crypto_pwhash_str_verify reads a NUL-terminated string, and QByteArray::constData of the copy
  // gets one explicitly.
  const QByteArray hash = m_hash + '\0';
  return crypto_pwhash_str_verify(hash.constData(), text.constData(), static_cast<unsigned long long>(text.size())) == 0;
}

void DetailPassword::set(const QString& path, const QString& password) {
  const QString source = QStringLiteral("DetailPassword");
  if (password.isEmpty())
    throw platform::Error(platform::RuntimeError::InvalidProcedureCall, source, QStringLiteral("the password is empty"));
  initialiseSodium();
  const QByteArray text = normalised(password);
  // crypto_pwhash_str fills this with a NUL-terminated string, which QByteArray(hash) reads up to
  // that NUL.
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, text.constData(), static_cast<unsigned long long>(text.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw platform::Error(platform::RuntimeError::InvalidProcedureCall, source, QStringLiteral("the password could not be hashed"));
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Readable by all (the viewer of any account checks against it), written by its owner alone.
  platform::WholeFile::Options options;
  // Owner read and write, everyone else read only, as trustProblem allows no group or other write
  // bits.
  options.mode = 0644;
  if (const auto failure = platform::WholeFile::write(path, QByteArray(kSection) + '\n' + kKey + QByteArray(hash) + '\n', options))
    throw platform::Error(platform::RuntimeError::InvalidProcedureCall, source, failure->description);
}

}  // namespace logscope
