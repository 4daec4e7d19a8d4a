#pragma once
// The password of the detailed event view. No password is held in the program: the administrator sets
// one with `vl-logview --set-password`, which keeps its salted Argon2id hash (libsodium's
// crypto_pwhash_str) in the administrator's settings file (/etc/varenlux1000/admin.ini, or the file
// named by VARENLUX1000_ADMIN_SETTINGS), section Logscope, key DETAIL_PASSWORD_HASH. The hash is trusted
// only when nobody but root or the viewer's own account could have put it there: the file and its folder
// belong to root or to the viewer's account, and neither may be written by the group or by others;
// otherwise the view counts as locked and problem() says why. Entries are compared in upper case, so
// the case of what is typed does not matter.
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace logscope {

class IPasswordVerifier {
 public:
  virtual ~IPasswordVerifier() = default;
  // A password is set (and may be trusted).
  virtual bool isSet() const = 0;
  virtual bool verify(const QString& entry) const = 0;
  // Why no password counts as set, for the person at the window ("" when one does or none is known).
  virtual QString problem() const { return {}; }
  // False when the password's file is there but not trusted (problem() says why): the view is locked
  // for that reason, not for want of a password.
  virtual bool isTrusted() const { return true; }
};

class DetailPassword : public IPasswordVerifier {
 public:
  static constexpr const char* kLocationVariable = "VARENLUX1000_ADMIN_SETTINGS";
  // The file in use now (environment variable first).
  static QString filePath();

  explicit DetailPassword(QString path = filePath());
  bool isSet() const override;
  bool verify(const QString& entry) const override;
  // Why no password counts as set ("" when one does).
  QString problem() const override { return m_problem; }
  bool isTrusted() const override { return m_trusted; }

  // Why a password file with these properties is not trusted by the account `viewer` ("" when it is).
  static QString trustProblem(const QString& path, const struct stat& file, const QString& folder,
                              const struct stat& folderInfo, uid_t viewer);

  // Writes the hash of the password into the file (made readable by all, writable by its owner);
  // raises an Error naming the file when it cannot be written or the password is empty.
  static void set(const QString& path, const QString& password);

 private:
  QString m_path;
  QByteArray m_hash;
  QString m_problem;
  bool m_trusted = true;
};

}  // namespace logscope
