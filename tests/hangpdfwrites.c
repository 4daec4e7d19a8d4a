/* Loaded into a program (LD_PRELOAD) to hold its prints where no stop reaches them: a file whose name ends in
 * ".pdf" is never put in place (its written copy renamed to that name) by any thread but the process's
 * first: the thread waits for ever, as one held by a lock of the system's would, or, where VL_HANG_PDF_UNTIL
 * names a file, until that file is there (a print that takes as long as a test wants). Where VL_HANG_PDF_NAMED
 * is set, only a file whose name holds it is held. Before it waits, the file VL_HANG_PDF_NOTE is made. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef int (*rename_fn)(const char*, const char*);
typedef int (*renameat_fn)(int, const char*, int, const char*);

static void hang_if_a_pdf(const char* target) {
  const size_t n = target ? strlen(target) : 0;
  if (n < 4 || strcmp(target + n - 4, ".pdf") != 0 || syscall(SYS_gettid) == getpid()) return;
  const char* named = getenv("VL_HANG_PDF_NAMED");
  if (named != NULL && strstr(target, named) == NULL) return;
  const char* note = getenv("VL_HANG_PDF_NOTE");
  if (note != NULL) {
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, note, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
  }
  const char* until = getenv("VL_HANG_PDF_UNTIL");
  if (until == NULL) {
    for (;;) pause();
  }
  const struct timespec slice = {0, 50 * 1000 * 1000};
  while (access(until, F_OK) != 0) nanosleep(&slice, NULL);
}

int rename(const char* from, const char* to) {
  hang_if_a_pdf(to);
  return ((rename_fn)dlsym(RTLD_NEXT, "rename"))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  hang_if_a_pdf(to);
  return ((renameat_fn)dlsym(RTLD_NEXT, "renameat"))(fromDir, from, toDir, to);
}
