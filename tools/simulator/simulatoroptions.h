#pragma once
// How the simulated analyser behaves: its pace, its patience, and the faults it shows on purpose.
#include "tools/simulator/analysercontent.h"

#include <QMap>

namespace analysersim {

// Faults injected into the next status message the analyser sends.
enum class Fault {
  BadChecksum,   // the message goes out with a spoiled checksum
  Split,         // the message goes out in three pieces with pauses between them
  Joined,        // the message and the next one go out in one piece
  Lose,          // the message is lost on the line; it is sent again when its answer does not come
  SequenceGap,   // the message is lost and the analyser goes on with the next number
  Repeat,        // the message goes out twice, as after a lost acknowledgement
  Noise,         // stray bytes before the message
  SequenceJump,  // the numbering jumps by 40
  ShortBody,     // the message ends after 120 digits, its checksum byte the last two of them
  Fragment,      // the cut-off start of an earlier message ("sCD" and its number) goes out just before it
  GoBack,        // the three messages before it go out again first, as after a misread retransmit request
};

struct SimulatorOptions {
  int cycleMs = 30000;      // one status message per cycle
  int ackTimeoutMs = 2000;  // an unanswered message is sent again after this
  int lotAnswerMs = 0;      // a lot exchange left unanswered this long is given up (0: ackTimeoutMs)
  int maxSendAttempts = 5;  // then the analyser gives the message up
  int firstSequence = 1;
  // Status messages generated when no content was queued (the demonstration run).
  bool idleCycles = false;

  // Start-up monitor.
  bool answerLinkTest = true;
  int linkTestsToIgnore = 0;  // answers only from the link test after these
  bool answerDownloadRequest = true;
  QMap<int, int> resendRequestsForLine;  // line number -> how many times "R" before "0"
  int silentLine = 0;                    // a line left unanswered (0: none)
  int completeAfterLine = 0;             // answer "1" to this line (0: never)

  // Run: the carousel read when the run starts, and lot echoes spoiled on purpose.
  bool carouselOnRun = true;
  CarouselContent carousel;
  int wrongLotEchoes = 0;
  // An analyser that reads its carousel while it sends: a "G" while messages are unanswered sends the
  // carousel at once, followed by the oldest unanswered message again.
  bool carouselAmidResends = false;
  // An analyser that knows a kit's assay lot only from a lot message it accepted for the carousel it
  // read last: the test tubes it loads before that, and their readings, carry assay lot 0.
  bool noAssayLotWithoutLotMessage = false;
};

}  // namespace analysersim
