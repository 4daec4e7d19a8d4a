/*
 * Splits a schema file's text, after DueConditions expands it, into the definitions and the named
 * stored queries. The constructor walks the lines once: lines before the first "-- query:" marker
 * become the definitions, each marker closes the open block through closeBlock and starts the
 * next, and comment lines inside a block are dropped.
 */
#include "schema/sqlscript.h"

#include "platform/core/error.h"
#include "schema/dueconditions.h"

#include <QStringList>

namespace schema {

namespace {

const QString kQueryMarker = QStringLiteral("-- query:");

platform::Error refused(const QString& what) {
  return platform::Error(platform::RuntimeError::InvalidProcedureCall, QStringLiteral("SqlScript"), what);
}

}  // namespace

SqlScript::SqlScript(const QString& text) {
  QStringList definitionLines;
  QStringList blockLines;
  QString blockName;
  bool inBlock = false;
  for (const QString& line : DueConditions::expand(text).split(QLatin1Char('\n'))) {
    if (line.startsWith(kQueryMarker)) {
      if (inBlock) closeBlock(blockName, blockLines);
      blockName = line.mid(kQueryMarker.size()).trimmed();
      inBlock = true;
    } else if (!inBlock) {
      definitionLines << line;
    } else if (!line.trimmed().startsWith(QLatin1String("--"))) {
      blockLines << line;
    }
  }
  if (inBlock) closeBlock(blockName, blockLines);
  m_definitions = definitionLines.join(QLatin1Char('\n'));
}

void SqlScript::closeBlock(const QString& name, QStringList& lines) {
  QString sql = lines.join(QLatin1Char('\n')).trimmed();
  // Cleared here because the constructor reuses this list for the next block.
  lines.clear();
  while (sql.endsWith(QLatin1Char(';'))) sql = sql.chopped(1).trimmed();
  if (name.isEmpty()) throw refused(QStringLiteral("a stored query without a name"));
  if (sql.isEmpty()) throw refused(QStringLiteral("stored query %1 has no SQL").arg(name));
  // Names are compared without case, so "qryX" and "QRYX" clash.
  for (const StoredQuery& known : m_storedQueries)
    if (known.name.compare(name, Qt::CaseInsensitive) == 0)
      throw refused(QStringLiteral("stored query %1 is defined twice").arg(name));
  m_storedQueries.append({name, sql});
}

}  // namespace schema
