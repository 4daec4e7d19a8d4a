/* Loaded into a program (LD_PRELOAD) to make its disk slow: while the file VL_SLOW_FLUSH_WHILE is there,
 * each flush (fsync, fdatasync) of a file whose name ends in VL_SLOW_FLUSH_OF (empty: every file; several
 * endings are separated by ':', a folder's name is its path), made by
 * any thread but the process's first (by every thread with VL_SLOW_FLUSH_ANY_THREAD=1, by the first alone
 * with VL_SLOW_FLUSH_FIRST_THREAD_ONLY=1), takes
 * VL_SLOW_FLUSH_MS milliseconds longer, for the first VL_SLOW_FLUSHES such flushes. Each slow flush adds a
 * line to the file VL_SLOW_FLUSH_NOTES when it begins ("begun", or "begun after the mark" once the file
 * VL_SLOW_FLUSH_MARK is there) and when it ends ("done"), each with the file flushed. With
 * VL_SLOW_FLUSH_NOTE_WRITE_LOCK=1 it also notes when the process takes the database engine's write lock
 * ("write lock taken") and lets it go ("write lock let go"): the system's lock on the first lock byte of a
 * write-ahead log's index file ("-shm", byte 120), so that the flushes made while it was held can be
 * counted. Nothing else is touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef int (*flush_fn)(int);
typedef int (*fcntl_fn)(int, int, ...);
typedef int (*open_fn)(const char*, int, ...);

static int slow_flushes_made = 0;

static void note(const char* what) {
  const char* notes = getenv("VL_SLOW_FLUSH_NOTES");
  static open_fn real_open = NULL;
  if (notes == NULL) return;
  if (real_open == NULL) real_open = (open_fn)dlsym(RTLD_NEXT, "open");
  const int fd = real_open(notes, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  if (write(fd, what, strlen(what)) < 0) { /* a note that could not be written is no fault of the flush */ }
  close(fd);
}

/* Whether the path ends in one of the ':'-separated endings (the empty list: in every one). */
static int ends_in_one_of(const char* path, size_t length, const char* endings) {
  if (*endings == '\0') return 1;
  for (const char* ending = endings; *ending != '\0';) {
    const char* separator = strchr(ending, ':');
    const size_t n = separator != NULL ? (size_t)(separator - ending) : strlen(ending);
    if (n > 0 && length >= n && strncmp(path + length - n, ending, n) == 0) return 1;
    ending += n;
    if (*ending == ':') ++ending;
  }
  return 0;
}

static int is_slow(int fd, char* path, size_t size) {
  const char* suffix = getenv("VL_SLOW_FLUSH_OF");
  const char* limit = getenv("VL_SLOW_FLUSHES");
  const char* switched = getenv("VL_SLOW_FLUSH_WHILE");
  const char* any_thread = getenv("VL_SLOW_FLUSH_ANY_THREAD");
  const char* first_only = getenv("VL_SLOW_FLUSH_FIRST_THREAD_ONLY");
  const int every_thread = any_thread != NULL && strcmp(any_thread, "1") == 0;
  const int first_thread_only = first_only != NULL && strcmp(first_only, "1") == 0;
  const int on_first_thread = syscall(SYS_gettid) == getpid();
  if (suffix == NULL || limit == NULL || switched == NULL || (!every_thread && !first_thread_only && on_first_thread) ||
      (first_thread_only && !on_first_thread) || access(switched, F_OK) != 0)
    return 0;
  if (__atomic_load_n(&slow_flushes_made, __ATOMIC_SEQ_CST) >= atoi(limit)) return 0;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, size - 1);
  if (length <= 0) return 0;
  path[length] = '\0';
  if (!ends_in_one_of(path, (size_t)length, suffix)) return 0;
  return __atomic_add_fetch(&slow_flushes_made, 1, __ATOMIC_SEQ_CST) <= atoi(limit);
}

static int flushed(const char* name, int fd) {
  flush_fn next = (flush_fn)dlsym(RTLD_NEXT, name);
  char path[4096];
  if (!is_slow(fd, path, sizeof path)) return next(fd);
  const char* mark = getenv("VL_SLOW_FLUSH_MARK");
  char line[4200];
  snprintf(line, sizeof line, "begun%s %s\n", mark != NULL && access(mark, F_OK) == 0 ? " after the mark" : "", path);
  note(line);
  const char* ms = getenv("VL_SLOW_FLUSH_MS");
  const long wait = ms ? atol(ms) : 3000;
  struct timespec pause = {wait / 1000, (wait % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
  const int rc = next(fd);
  snprintf(line, sizeof line, "done %s\n", path);
  note(line);
  return rc;
}

int fsync(int fd) { return flushed("fsync", fd); }
int fdatasync(int fd) { return flushed("fdatasync", fd); }

/* The engine's write lock on a log's index: a write lock of the system on byte 120 of its "-shm" file. */
static const off_t kIndexWriteLockByte = 120;

int fcntl64(int fd, int cmd, ...) {
  va_list arguments;
  va_start(arguments, cmd);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static fcntl_fn next = NULL;
  if (next == NULL) next = (fcntl_fn)dlsym(RTLD_NEXT, "fcntl64");
  const int rc = next(fd, cmd, argument);
  const char* noted = getenv("VL_SLOW_FLUSH_NOTE_WRITE_LOCK");
  if (rc != 0 || noted == NULL || strcmp(noted, "1") != 0 || (cmd != F_SETLK && cmd != F_SETLKW)) return rc;
  const struct flock* lock = (const struct flock*)argument;
  if (lock->l_start > kIndexWriteLockByte || lock->l_start + lock->l_len <= kIndexWriteLockByte) return rc;
  if (lock->l_type != F_WRLCK && lock->l_type != F_UNLCK) return rc;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 4) return rc;
  path[length] = '\0';
  if (strcmp(path + length - 4, "-shm") != 0) return rc;
  char line[4200];
  snprintf(line, sizeof line, "%s %s\n", lock->l_type == F_WRLCK ? "write lock taken" : "write lock let go", path);
  note(line);
  return rc;
}
