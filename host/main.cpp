// The stand-in host: prepares the embedded default installation and runs the system headless.
#include "host/datafolder.h"
#include "platform/core/error.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QString folder = QStringLiteral("data");
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i)
    if (args[i] == QLatin1String("--data") && i + 1 < args.size()) folder = args[++i];
  try {
    host::DataFolder data(folder);
    for (const QString& line : data.prepare()) out << line << Qt::endl;
  } catch (const platform::Error& e) {
    QTextStream(stderr) << "failed: " << e.description() << " (" << e.source() << ")" << Qt::endl;
    return 1;
  }
  return 0;
}
