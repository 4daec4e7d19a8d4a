#include "programs/common/programstart.h"

#include "programs/common/fatalmessage.h"
#include "programs/common/quitonterminate.h"
#include "programs/common/readlanguage.h"

#include "platform/core/error.h"

#include <QDateTime>
#include <QTextStream>

namespace common {

QString timeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::unique_ptr<SingleInstance> startWindowProgram(const QString& programName, const QString& description, int* exitCode) {
  auto guard = std::make_unique<SingleInstance>(programName);
  if (!guard->acquire()) {
    QTextStream(stderr) << timeStamp() << "  another copy of the " << description << " is running" << Qt::endl;
    *exitCode = 3;
    return nullptr;
  }
  quitOnTerminate();
  try {
    ReadLanguage();
  } catch (const platform::Error& error) {
    FatalMessage(FatalText(error.number(), error.description()));
    *exitCode = 1;
    return nullptr;
  }
  *exitCode = 0;
  return guard;
}

}  // namespace common
