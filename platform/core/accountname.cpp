#include "platform/core/accountname.h"

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString AccountName::current() {
  const uid_t uid = ::getuid();
  const passwd* account = ::getpwuid(uid);
  return account && account->pw_name ? QString::fromLocal8Bit(account->pw_name) : QString::number(uid);
}

}  // namespace platform
