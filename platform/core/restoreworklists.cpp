#include "platform/core/restoreworklists.h"

#include "platform/core/wholefile.h"

#include <QFile>
#include <QMap>

namespace platform {

QString RestoreWorkLists::recordOf(const QString& list) {
  const QString kept = list.endsWith(QLatin1String(".txt")) ? list.chopped(4) : list;
  return kept + QStringLiteral(".record");
}

std::optional<RestoreWorkLists::Record> RestoreWorkLists::readRecord(const QString& list) {
  QFile file(recordOf(list));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  // A value is the rest of its line (a path may hold spaces); a key's first line counts.
  QMap<QString, QString> values;
  for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals > 0 && !values.contains(line.left(equals))) values.insert(line.left(equals), line.mid(equals + 1));
  }
  Record record{values.value(QStringLiteral("base")), values.value(QStringLiteral("copy")),
                values.value(QStringLiteral("takes-back"))};
  if (record.base.isEmpty() || record.copy.isEmpty()) return std::nullopt;
  return record;
}

QString RestoreWorkLists::writeRecord(const QString& list, const Record& record) {
  for (const QString& value : {record.base, record.copy, record.takesBack})
    if (value.contains(QLatin1Char('\n'))) return QStringLiteral("%1 cannot be written: the path %2 holds a line break").arg(recordOf(list), value);
  QString text = QStringLiteral("base=%1\ncopy=%2\n").arg(record.base, record.copy);
  if (!record.takesBack.isEmpty()) text += QStringLiteral("takes-back=%1\n").arg(record.takesBack);
  if (const auto failure = WholeFile::write(recordOf(list), text.toUtf8())) return failure->description;
  return {};
}

QStringList RestoreWorkLists::noted(const QString& note, QString* problem) {
  QFile file(note);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    if (problem) *problem = file.errorString();
    return {};
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError && problem) *problem = file.errorString();
  return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList RestoreWorkLists::standing(const QStringList& lists) {
  QStringList takenBack;
  for (const QString& list : lists)
    if (const auto record = readRecord(list); record && !record->takesBack.isEmpty() && record->takesBack != list)
      takenBack << record->takesBack;
  QStringList left;
  for (const QString& list : lists)
    if (!takenBack.contains(list)) left << list;
  // Records that take each other back (edited by hand) leave every list named.
  return left.isEmpty() ? lists : left;
}

}  // namespace platform
