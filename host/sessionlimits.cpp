#include "host/sessionlimits.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>

namespace host {

namespace {
QString systemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Whether `kib` more address space can be had now: reserved, never touched, and given back.
bool addressSpaceLeft(long long kib) {
  const size_t bytes = static_cast<size_t>(kib) * 1024;
  void* reserved = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
  ::munmap(reserved, bytes);
  return true;
}
}  // namespace

long long SessionLimits::addressSpaceKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

int SessionLimits::openFiles() {
  // The listing holds the descriptor that reads it as well.
  return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()) - 1;
}

QString SessionLimits::tooLowForARun() {
  QStringList why;
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    const int open = openFiles();
    if (static_cast<long long>(files.rlim_cur) - open < kRunFiles)
      why << QStringLiteral("this session lets the host have %1 files open at once (ulimit -n %1), %2 of them open already, "
                            "and a run needs room for %3 more (its databases, the analyser's and the LIS's lines, the fonts of "
                            "its printed reports): it would stop part-way (%4); raise the limit (ulimit -n %5 or more)")
                 .arg(files.rlim_cur)
                 .arg(open)
                 .arg(kRunFiles)
                 .arg(systemWords(EMFILE))
                 .arg(open + kRunFiles);
  }
  struct rlimit space {};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY && !addressSpaceLeft(kRunAddressSpaceKiB)) {
    const long long held = addressSpaceKiB();
    why << QStringLiteral("this session limits the host's memory (address space) to %1 KiB (ulimit -v %1), %2 KiB of it "
                          "taken already, and a run needs room for %3 KiB more (the fonts and pages of its printed reports "
                          "among them): it would run out of memory part-way (%4); raise the limit (ulimit -v %5 or more) or "
                          "lift it (ulimit -v unlimited)")
               .arg(space.rlim_cur / 1024)
               .arg(held)
               .arg(kRunAddressSpaceKiB)
               .arg(systemWords(ENOMEM))
               .arg(held + kRunAddressSpaceKiB);
  }
  return why.join(QStringLiteral("; "));
}

}  // namespace host
