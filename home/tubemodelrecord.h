#pragma once
// The stored form of the tube model: a JSON text with its own version, the analyser's mode and every
// position (an empty position as null). Reading is strict: a text of another version or mode, with a
// position too many or too few, or a field missing or out of its range gives no model and says why;
// the tubes of a model taken up stand for rows of the database, so nothing is guessed.
#include "home/tubemodelstate.h"

#include <QString>
#include <optional>

namespace frontdesk {

class TubeModelRecord {
 public:
  // Form 2 adds each tube's test and serving position and the results waiting for their kits; a text of
  // form 1 is read too (none of its tubes waits).
  static constexpr int kVersion = 2;
  static constexpr int kFirstVersionRead = 1;

  // The text of the model (its queued screen events are not part of it).
  static QString write(const TubeModelState& state, int32_t mode);

  struct Read {
    std::optional<TubeModelState> state;  // each position a tube object of its own
    QString problem;                      // in words, when there is no state
  };
  // The model a text of `write` holds, for a host running in `mode`, with positions of these counts.
  static Read read(const QString& text, int32_t mode, int loadChainPositions, int incubatorPositions,
                   int luminometerPositions);
};

}  // namespace frontdesk
