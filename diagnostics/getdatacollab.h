#pragma once
// What the host creates to open the diagnostics window: it is given a selection text (a view word, a
// separator and a mode letter: "PMTCOUNT-V" shows the raw counts at once, "ADJUST-R" opens the
// configuration table with restore on exit once the analyser sends it) and subscribed to the
// instrument proxy's new-data channel, whose events it routes to the window.
#include "platform/core/eventchannel.h"

#include <QString>

namespace rawprobe {

class GetDataCollab : public platform::ISubscriber {
 public:
  // Raises its errors with "|GetDataCollab::Selection" added; a text shorter than two characters is
  // Invalid procedure call (5).
  void setSelection(const QString& sSelection);
  // Answers True to every event.
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

  QString selectionWord() const { return m_word; }

 private:
  QString m_word;
};

}  // namespace rawprobe
