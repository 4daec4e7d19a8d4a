#include "host/linestamp.h"

#include <QDateTime>

namespace host {

QString stampedLine(const QString& text) {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char(' ') + text;
}

}  // namespace host
