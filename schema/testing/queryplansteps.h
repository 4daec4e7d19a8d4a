#pragma once
// What the engine plans for a query: the detail text of each step of EXPLAIN QUERY PLAN, in order
// (old-dialect text is translated first, as the data layer runs it). The tests of a query that must be
// bounded by an index check these steps. Header-only, like the test data folder.
#include <QString>
#include <QStringList>

#include "platform/db/connection.h"
#include "platform/db/sqltranslator.h"
#include "platform/db/statement.h"

namespace schema::testing {

inline QStringList queryPlanSteps(platform::db::Connection& connection, const QString& sql) {
  platform::db::Statement plan(connection.handle(),
                               QStringLiteral("EXPLAIN QUERY PLAN ") + platform::db::SqlTranslator::translate(sql));
  QStringList steps;
  while (plan.step()) steps << plan.value(3).toString();
  return steps;
}

// The steps that read a table without an index: "SCAN x" (a covering index scan names its index).
inline QStringList fullScans(const QStringList& steps) {
  QStringList scans;
  for (const QString& step : steps)
    if (step.startsWith(QLatin1String("SCAN ")) && !step.contains(QLatin1String(" INDEX "))) scans << step;
  return scans;
}

}  // namespace schema::testing
