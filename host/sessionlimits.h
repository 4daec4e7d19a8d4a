#pragma once
// The limits this session (ulimit) puts on the host's open files and address space, checked before a
// run: a run needs room for its databases, the analyser's and the LIS's lines, and the fonts and pages
// of its printed reports. Short of that room a run would stop part-way for a reason that sends the lab
// the wrong way (a database that cannot be opened looks like a full disk; fonts that cannot be loaded
// end the process at its first print, at every start), so a run under such a limit is refused at its
// start, naming the limit, what the host holds of it and how to raise it.
#include <QString>

namespace host {

class SessionLimits {
 public:
  // The room a run needs beyond what the host holds when it is checked: open files, and address space
  // (KiB). About twice and one and a half times what a demonstration run with its LIS and printed reports
  // took at most (48 files, 270 MiB).
  static constexpr int kRunFiles = 96;
  static constexpr long long kRunAddressSpaceKiB = 384 * 1024;

  // Why this session's limits leave a run too little room, in words; empty when they leave enough (or
  // set none).
  static QString tooLowForARun();
  // The files the host has open now, and the address space it takes (KiB).
  static int openFiles();
  static long long addressSpaceKiB();
};

}  // namespace host
