#pragma once
// The records of the latest status message whose writes are stored. The analyser sends a message it
// has no acknowledgement for again whole, to this host or to one started anew; a record of it that was
// stored at the first delivery (a tube load's sample, adjustment and result rows; a measured result's
// finish) must not be stored a second time. Each record is noted inside the unit of writes that stores it, through the same
// connection, so the note is kept exactly when the record's writes are. Only the latest message is
// kept: the analyser sends no other before this one is acknowledged.
#include "results/maincontext.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class StoredStatusRecords {
 public:
  explicit StoredStatusRecords(MainContext& context) : m_context(context) {}

  // Whether record `record` (its event number) of the message `message` (its text as it came) is
  // stored. Raises the database's failure.
  bool isStored(const QString& message, int32_t record);
  // Notes the record stored, forgetting the records of every other message. Raises the database's
  // failure; run inside the unit that stores the record's writes.
  void noteStored(const QString& message, int32_t record);

 private:
  MainContext& m_context;
};

}  // namespace reckoner
