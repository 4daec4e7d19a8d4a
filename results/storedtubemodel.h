#pragma once
// Where the tubes stood after the latest status message whose tube load is stored: the home screen
// layer's serialised tube model and the raw text of the message it follows. Written through result
// calculation's connection inside the unit that stores the tube load, so the positions are kept
// exactly when the rows they stand for are; a host started anew reads them back to take up the tubes
// already loaded. One row at most.
#include "results/maincontext.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace reckoner {

class StoredTubeModel {
 public:
  struct Row {
    QString message;  // empty: the positions follow no message that could come again
    QString model;
    std::optional<int64_t> messageTime;  // when the message first came, seconds since the epoch (UTC)
  };

  explicit StoredTubeModel(MainContext& context) : m_context(context) {}

  // The stored positions, when there are any. Raises the database's failure.
  std::optional<Row> read();
  // A run command about to go with no positions stored: notes that a run begins whose messages none was
  // stored yet (a row without message or positions, which the first positions stored replace). Kept
  // positions are left as they are. Raises the database's failure.
  void noteRunBegun();
  // Whether the last run command went with no positions stored and none was stored since: a host stopped
  // before it kept any of the run's messages. Raises the database's failure.
  bool runBegunWithoutMessage();
  // Replaces the stored positions in one statement. The message's time is `now` (UTC seconds) when it
  // is another message than the stored one, and stays when it is the same (positions written again).
  // Raises the database's failure.
  void write(const QString& message, const QString& model, int64_t now);

 private:
  MainContext& m_context;
};

}  // namespace reckoner
