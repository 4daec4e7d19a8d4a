#pragma once
// The control characters of the low-level protocol. The link is told them once (the eight that
// SetControlCharacters names); ETB, which splits a long record over frames, is not among them.
#include <cstdint>

namespace platform::astm {

struct ControlCharacters {
  char ack = 6;
  char nak = 21;
  char enq = 5;
  char eot = 4;
  char etx = 3;
  char stx = 2;
  char cr = 13;
  char lf = 10;
  char etb = 23;
};

}  // namespace platform::astm
