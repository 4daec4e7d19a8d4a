/*
 * Resolves a user id to its login name through getpwuid, or to the id's decimal text when unknown.
 */
#include "platform/core/accountname.h"

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString AccountName::current() { return of(::getuid()); }

QString AccountName::of(unsigned uid) {
  const passwd* account = ::getpwuid(static_cast<uid_t>(uid));
  return account && account->pw_name ? QString::fromLocal8Bit(account->pw_name) : QString::number(uid);
}

}  // namespace platform
