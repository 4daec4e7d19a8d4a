// vl-grow-data FOLDER RESULTS: makes the three databases of FOLDER holding RESULTS stored results as
// bench/growndata.h lays them out (a folder grown to that size already is left as it is).
#include "bench/growndata.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  bool ok = args.size() == 3;
  const qlonglong results = ok ? args[2].toLongLong(&ok) : 0;
  if (!ok || results < 0) {
    std::fprintf(stderr, "usage: vl-grow-data FOLDER RESULTS\n");
    return 2;
  }
  try {
    if (!benchsupport::GrownData::grow(args[1], results)) {
      std::fprintf(stderr, "vl-grow-data: %s holds a data folder of another size, or its mark could not be written\n",
                   qPrintable(args[1]));
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vl-grow-data: %s: %s\n", qPrintable(args[1]), error.what());
    return 1;
  }
  std::printf("%s holds %lld results\n", qPrintable(args[1]), results);
  return 0;
}
