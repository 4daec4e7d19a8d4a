// vl-first-open SIDE DATABASE: a screen's first open of the results-and-samples join in a process of its
// own, before anything else touched the file: SIDE "layer" walks it through the recordset layer on a new
// connection as a screen that saves (optimistic lock), "layer-readonly" as one that only shows it,
// "plain" through plain sqlite3. Prints the CPU milliseconds of the open and walk, the CPU
// milliseconds of the whole process so far (its start included) and the rows walked, on one line.
// The benchmark FirstOpenInFreshProcessAgainstPlain runs it for both sides in turn.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <QFileInfo>

#include "bench/joinwalk.h"

namespace {

double ms(const timespec& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6; }
double ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

}  // namespace

int main(int argc, char** argv) {
  const bool layer = argc == 3 && std::strcmp(argv[1], "layer") == 0;
  const bool readOnly = argc == 3 && std::strcmp(argv[1], "layer-readonly") == 0;
  const bool plain = argc == 3 && std::strcmp(argv[1], "plain") == 0;
  if (!layer && !readOnly && !plain) {
    if (argc > 1 && argc != 3) std::fprintf(stderr, "vl-first-open: two arguments are needed, %d were given\n", argc - 1);
    else if (argc == 3) std::fprintf(stderr, "vl-first-open: SIDE is none of layer, layer-readonly, plain: %s\n", argv[1]);
    std::fprintf(stderr, "usage: vl-first-open layer|layer-readonly|plain DATABASE\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (!QFileInfo(path).isFile()) {
    std::fprintf(stderr, "vl-first-open: no database file %s\n", argv[2]);
    return 1;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  int rows = 0;
  try {
    if (plain) rows = joinwalk::firstOpenPlain(path);
    else rows = joinwalk::firstOpenWithRecordset(path, readOnly ? platform::db::LockType::ReadOnly
                                                                : platform::db::LockType::Optimistic);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vl-first-open: %s: %s\n", argv[2], error.what());
    return 1;
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.4f %.4f %d\n", ms(end) - ms(start), ms(usage.ru_utime) + ms(usage.ru_stime), rows);
  return rows > 0 ? 0 : 1;
}
