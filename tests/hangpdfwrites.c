/* Loaded into a program (LD_PRELOAD) to hold its prints where no stop reaches them: a file whose name ends in
 * ".pdf" is never put in place (its written copy renamed to that name) by any thread but the process's
 * first: the thread waits for ever, as one held by a lock of the system's would. Before it waits, the file
 * VL_HANG_PDF_NOTE is made. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef int (*rename_fn)(const char*, const char*);
typedef int (*renameat_fn)(int, const char*, int, const char*);

static void hang_if_a_pdf(const char* target) {
  const size_t n = target ? strlen(target) : 0;
  if (n < 4 || strcmp(target + n - 4, ".pdf") != 0 || syscall(SYS_gettid) == getpid()) return;
  const char* note = getenv("VL_HANG_PDF_NOTE");
  if (note != NULL) {
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, note, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
  }
  for (;;) pause();
}

int rename(const char* from, const char* to) {
  hang_if_a_pdf(to);
  return ((rename_fn)dlsym(RTLD_NEXT, "rename"))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  hang_if_a_pdf(to);
  return ((renameat_fn)dlsym(RTLD_NEXT, "renameat"))(fromDir, from, toDir, to);
}
