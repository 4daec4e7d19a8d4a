/* Loaded into a program (LD_PRELOAD) to set its wall clock wrong, as a PC's clock set ahead or behind:
 * the real-time clock reads VL_CLOCK_SHIFT_SECONDS (a whole number, negative for behind) more than the
 * system's. The clocks that measure durations (monotonic, boot time) are left as they are. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long long shift_seconds(void) {
  const char* text = getenv("VL_CLOCK_SHIFT_SECONDS");
  return text == NULL ? 0 : strtoll(text, NULL, 10);
}

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

int clock_gettime(clockid_t clock, struct timespec* when) {
  static clock_gettime_fn next = NULL;
  if (next == NULL) next = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
  const int answer = next(clock, when);
  if (answer == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
    when->tv_sec += shift_seconds();
  return answer;
}

int gettimeofday(struct timeval* when, void* zone) {
  struct timespec now;
  const int answer = clock_gettime(CLOCK_REALTIME, &now);
  if (answer == 0) {
    when->tv_sec = now.tv_sec;
    when->tv_usec = now.tv_nsec / 1000;
  }
  (void)zone;
  return answer;
}

time_t time(time_t* into) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (into != NULL) *into = now.tv_sec;
  return now.tv_sec;
}
