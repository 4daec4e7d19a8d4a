#pragma once
// The toolbar's pending-work questions and clean-up. The object keeps only where the main database is;
// every operation opens its own connection and closes it again on every path, so a failed call never
// keeps the next one from running.
#include "database/datamembers.h"
#include "platform/core/errortrail.h"

#include <QString>

namespace strongbox {

class ToolbarSupportArchive {
 public:
  // Reads the main database's path from the settings store; a missing setting fails at first use.
  ToolbarSupportArchive();

  // The configuration's LIS mode as a Boolean; False without a configuration row.
  bool LISActive();
  // Deletes the records of that kind and what they leave behind, then marks running samples complete.
  void Delete(const enumRecords& enRecords);
  // Records of that kind exist.
  bool Exists(const enumRecords& enRecords);

 private:
  platform::ErrorTrail m_trail{QStringLiteral("ToolbarSupportArchive")};
  QString m_databasePath;
};

}  // namespace strongbox
