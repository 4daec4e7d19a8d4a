/* Loaded into a program (LD_PRELOAD) to stop it the way a kill or a power cut would at one instant: just
 * before the last frame of an ASTM message (the frame of its terminator record, "<STX>nL|") is written to
 * the character device VL_KILL_BEFORE_LAST_FRAME_ON names, the program is killed (SIGKILL). Nothing else
 * it writes is touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void*, size_t);

static int is_the_last_frame(const void* bytes, size_t count) {
  const char* text = (const char*)bytes;
  return count >= 4 && text[0] == 0x02 && text[1] >= '0' && text[1] <= '7' && text[2] == 'L' && text[3] == '|';
}

static int is_the_device(int fd, const char* device) {
  struct stat written, named;
  return fstat(fd, &written) == 0 && S_ISCHR(written.st_mode) && stat(device, &named) == 0 &&
         S_ISCHR(named.st_mode) && written.st_rdev == named.st_rdev;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  static write_fn next = NULL;
  if (next == NULL) next = (write_fn)dlsym(RTLD_NEXT, "write");
  const char* device = getenv("VL_KILL_BEFORE_LAST_FRAME_ON");
  if (device != NULL && is_the_last_frame(bytes, count) && is_the_device(fd, device)) raise(SIGKILL);
  return next(fd, bytes, count);
}
