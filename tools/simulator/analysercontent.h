#pragma once
// What the simulated analyser reports: the contents of one status message, of the reagent carousel
// and of the configuration table, in the analyser's own terms (byte values, counts, raw readings).
#include <array>
#include <optional>

namespace analysersim {

struct LoadTubeContent {
  int tubeCode = 255;  // 255: empty position
  int assayNumber = 0;
  int assayLot = 0;
};

struct StatusContent {
  std::array<int, 12> pmtCounts{};
  int sampleNumber = 0;    // 0 to 1023
  int sampleSequence = 0;  // 0 to 16383
  int assayNumber = 0;
  int assayLot = 0;
  int reagentLot = 0;
  int testControl = 0;
  int darkCount = 0;
  int preCount = 0;
  std::array<LoadTubeContent, 8> loadChain{};
  int reagentLocation = 0;
  int controlByte = 0;
  int reagentLevel = 0;  // signed 16-bit
  int reagentRemoval = 0;
  // Raw readings in the order luminometer, incubator, 35, 39, reagent, ambient, instrument,
  // electronics; without them the simulator reports readings of its own that keep moving.
  std::optional<std::array<int, 8>> temperatures;
  std::array<int, 6> statusBytes{};
  int statusCode = 0;
  int lumControl = 0;
  int sampleSeqOnScreen = 0;
  int killedSampleWord = 0;  // signed 16-bit
  int killedAssayNumber = 0;
};

struct CarouselContent {
  std::array<int, 12> control{};
  std::array<int, 12> reagentNumber{};
  std::array<int, 12> reagentLot{};
};

struct ConfigContent {
  std::array<int, 64> steps{};  // 0 to 65535
  std::array<int, 64> extra{};
};

}  // namespace analysersim
