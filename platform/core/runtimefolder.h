#pragma once
// The per-user runtime folder that Qt asks for (XDG_RUNTIME_DIR). A session started by a login manager
// names one; a shell reached by su, ssh without a session, cron or a container does not, and Qt then
// warns at every start ("QStandardPaths: XDG_RUNTIME_DIR not set") and takes /tmp/runtime-<user>. The
// programs take that same folder themselves, with the checks Qt makes, so that the warning is not
// printed for what is the usual case; a folder that fails the checks is left to Qt, which says why.
#include <QString>

namespace platform {

class RuntimeFolder {
 public:
  // When XDG_RUNTIME_DIR is not set: makes <temp>/runtime-<user> (0700) when missing and, when it is a
  // folder (not a link) of this account with access for it alone, names it in XDG_RUNTIME_DIR.
  // Answers the folder named, or empty when the variable was set already or the folder failed.
  static QString prepare();
  // The folder prepare() takes: <temp>/runtime-<user name of the effective user>.
  static QString defaultPath();
};

}  // namespace platform
