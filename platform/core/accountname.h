#pragma once
// The login name of the account this process runs as, for the operator of an event log row. Taken from
// the account database and not from the environment: USER is missing under a service, cron or a bare
// container and may be set to anything.
#include <QString>

namespace platform {

class AccountName {
 public:
  // The account's login name; its number when the account database does not know it.
  static QString current();
  // The login name of the account of that number; its number when the account database does not know it.
  static QString of(unsigned uid);
};

}  // namespace platform
