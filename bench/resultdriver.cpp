// vl-result-driver [--plain] [--one-by-one] RESULTS [STORED]: stores RESULTS instrument results through
// result calculation, one after the other, on a main database that already holds STORED finished results
// (10,000 unless given); with --plain, the same rows through the plain sqlite3 program that the
// side-by-side benchmark compares with. The samples and their pending results are made first, in one
// transaction, so that what follows is the result road alone: run it under `strace -c -f` to count the
// system calls of a result, under `perf stat` for its CPU time or under perf or callgrind to profile it
// (each with 0 results too, and take the difference). With --one-by-one each sample and its pending
// result are made just before its result, through Main (as the home screen layer makes them) or the
// plain program's statements, as the side-by-side benchmark does. The CPU time of the results alone
// (this thread's) is printed per result.
#include <QDateTime>
#include <QElapsedTimer>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "bench/plainresultwrites.h"
#include "bench/resultroad.h"

namespace {

void say(const QString& text) {
  std::printf("%s %s\n", qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
              qPrintable(text));
  std::fflush(stdout);
}

// A patient sample in process with one pending TSH result, as the home screen layer leaves them.
void makePending(const QString& path, int results) {
  auto c = platform::db::Connection::open(path);
  c->BeginTrans();
  for (int n = 1; n <= results; ++n) {
    c->Execute("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_SeqNum) VALUES (1, 1, ?, ?)",
               {resultroad::cupOf(n), resultroad::sequenceOf(n)});
    const QVariant sampleId = c->scalar("SELECT last_insert_rowid()");
    c->Execute("INSERT INTO PatientSamples (PS_SamplesID) VALUES (?)", {sampleId});
    c->Execute(
        "INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_TestUnitLot, "
        "Res_ReplicateNum) VALUES (?, 1, 1, 1, 11, 1)",
        {sampleId});
  }
  c->CommitTrans();
}

// A whole decimal count, or nothing for anything else ("", "12x", "-3", "--help").
std::optional<int> countOf(const char* text) {
  int value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || stop == text || value < 0) return std::nullopt;
  return value;
}

// This thread's CPU time in nanoseconds.
int64_t threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  bool plainSide = false;
  bool oneByOne = false;
  for (; argc > 1; --argc, ++argv) {
    if (std::strcmp(argv[1], "--plain") == 0)
      plainSide = true;
    else if (std::strcmp(argv[1], "--one-by-one") == 0)
      oneByOne = true;
    else
      break;
  }
  const std::optional<int> givenResults = argc > 1 ? countOf(argv[1]) : std::nullopt;
  const std::optional<int> givenStored = argc > 2 ? countOf(argv[2]) : std::optional<int>(10000);
  // Distinct sequence and cup pairs are needed for every pending sample.
  if (argc < 2 || argc > 3 || !givenResults || *givenResults > 90000 || !givenStored) {
    if (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-')
      std::fprintf(stderr, "vl-result-driver: unknown option: %s\n", argv[1]);
    else if (argc > 3) std::fprintf(stderr, "vl-result-driver: one argument too many: %s\n", argv[3]);
    else if (argc > 1 && !givenResults) std::fprintf(stderr, "vl-result-driver: RESULTS is not a count: %s\n", argv[1]);
    else if (argc > 2 && !givenStored) std::fprintf(stderr, "vl-result-driver: STORED is not a count: %s\n", argv[2]);
    std::fprintf(stderr,
                 "usage: vl-result-driver [--plain] [--one-by-one] RESULTS [STORED]  (RESULTS 0 to 90000, STORED 10000 if not given)\n");
    return 2;
  }
  const int results = *givenResults;
  const int stored = *givenStored;
  say(QStringLiteral("building a main database with %1 finished results").arg(stored));
  const auto& database = resultroad::ResultRoadDatabase::withResults(stored);
  if (oneByOne) {
    say(QStringLiteral("storing %1 results, each sample and its pending result made just before").arg(results));
  } else {
    makePending(database.path(), results);
    say(QStringLiteral("%1 samples with a pending result are waiting; storing their results").arg(results));
  }

  std::optional<resultroad::DrivenMain> driven;
  std::optional<resultroad::PlainResultWrites> plain;
  if (plainSide)
    plain.emplace(database.path());
  else
    driven.emplace();
  QElapsedTimer timer;
  timer.start();
  int64_t resultsCpuNs = 0;
  for (int n = 1; n <= results; ++n) {
    if (plain) {
      if (oneByOne)
        plain->makePending(n);
      else
        plain->aimAt(n);
      const int64_t before = threadCpuNs();
      plain->store();
      resultsCpuNs += threadCpuNs() - before;
    } else {
      QVariant record = oneByOne ? driven->makePending(n)
                                 : QVariant(resultroad::measurement(resultroad::sequenceOf(n), resultroad::cupOf(n)));
      const int64_t before = threadCpuNs();
      driven->main.InstrumentDataRetrieval(record);
      resultsCpuNs += threadCpuNs() - before;
    }
    if (n % 1000 == 0) say(QStringLiteral("%1 of %2 results stored").arg(n).arg(results));
  }
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  auto c = platform::db::Connection::open(database.path());
  const int finished = c->scalar("SELECT COUNT(*) FROM Results WHERE Res_Status = 20").toInt() - stored;
  say(QStringLiteral("%1 results stored in %2 s%7 (%3 per second), %4 finished, %5 %6")
          .arg(results)
          .arg(seconds, 0, 'f', 3)
          .arg(seconds > 0 ? results / seconds : 0.0, 0, 'f', 1)
          .arg(finished)
          .arg(plain ? plain->misses : driven->errors.errors)
          .arg(plain ? QStringLiteral("look-ups that found nothing") : QStringLiteral("error events"))
          .arg(oneByOne ? QStringLiteral(" with their samples made") : QString()));
  if (results > 0)
    say(QStringLiteral("CPU time of the results alone: %1 ms a result")
            .arg(static_cast<double>(resultsCpuNs) / 1e6 / results, 0, 'f', 4));
  return finished == results && (plain ? plain->misses : driven->errors.errors) == 0 ? 0 : 1;
}
