#pragma once
// Checks of what must always hold inside a piece of code, on where VL_CHECK_INVARIANTS is defined (the
// CMake option of that name, on by default and in every build scripts/build.sh makes, and the sanitizer
// build) and free elsewhere. A broken one ends the process at once with the condition and its place: it
// is a fault of the code, never of the data.
#include <cstdio>
#include <cstdlib>

#ifdef VL_CHECK_INVARIANTS
#define VL_INVARIANT(condition)                                                                   \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);     \
      std::abort();                                                                               \
    }                                                                                             \
  } while (false)
#else
#define VL_INVARIANT(condition) ((void)sizeof(!(condition)))
#endif
