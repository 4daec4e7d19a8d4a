#pragma once
// Gives the memory a finished piece of work freed back to the system. The C library keeps freed
// memory in the heap of the thread that freed it (a pool thread that ran a long print keeps hundreds of
// megabytes for good); asking it to trim returns what is free at the top of every heap and the free
// pages inside them.
namespace platform {

class MemoryRelease {
 public:
  static void giveBack();
};

}  // namespace platform
