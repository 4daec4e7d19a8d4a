/*
 * Builds SQL condition fragments as text, and each fragment fills its own {{Finished}} token
 * through globals::withFinishedStatus. expand scans schema text for named placeholders and splices
 * in the matching fragment. It copies {{Finished}} tokens through unchanged, then fills them in
 * one last withFinishedStatus pass over the whole text. An unknown name throws before any text is
 * returned.
 */
#include "schema/dueconditions.h"

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"

#include <QRegularExpression>

namespace schema {

namespace {

// An empty row gives no prefix, so the column reads Res_Status, while "NEW" gives NEW.Res_Status.
QString qualifier(const QString& row) { return row.isEmpty() ? QString() : row + QLatin1Char('.'); }

}  // namespace

QString DueConditions::resultToJudge(const QString& row) {
  return globals::withFinishedStatus(QStringLiteral("%1Res_Status >= {{Finished}} AND %1Res_LISSendCount = 0 AND %1Res_LISSendTag = 0 AND %1Res_ClearedFromLIS = 0"))
      .arg(qualifier(row));
}

QString DueConditions::lisSwitchedOn() {
  return QStringLiteral("COALESCE((SELECT IC_LISMode FROM VarenluxConfiguration ORDER BY IC_ID LIMIT 1), 0) <> 0");
}

QString DueConditions::resultOwedJudgement(const QString& row) {
  return resultToJudge(row) + QStringLiteral(" AND ") + lisSwitchedOn();
}

QString DueConditions::sampleOwedPrint(const QString& row) {
  return globals::withFinishedStatus(
             QStringLiteral("%1Sam_Status = {{Finished}} AND NOT EXISTS (SELECT 1 FROM SampleAutoPrints WHERE SAP_SamplesID = %1Sam_ID)"))
      .arg(qualifier(row));
}

QString DueConditions::expand(const QString& sql) {
  // Group 1 is the name and group 2 the optional row after one space: "{{SampleOwedPrint NEW}}"
  // gives SampleOwedPrint and NEW.
  static const QRegularExpression placeholder(QStringLiteral("\\{\\{(\\w+)(?: (\\w+))?\\}\\}"));
  QString expanded;
  qsizetype done = 0;
  for (auto match = placeholder.globalMatch(sql); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    const QString name = found.captured(1);
    QString condition;
    if (name == QLatin1String("ResultToJudge"))
      condition = resultToJudge(found.captured(2));
    else if (name == QLatin1String("ResultOwedJudgement"))
      condition = resultOwedJudgement(found.captured(2));
    else if (name == QLatin1String("SampleOwedPrint"))
      condition = sampleOwedPrint(found.captured(2));
    else if (name == QLatin1String("Finished"))
      condition = found.captured(0);  // the status itself, given once the conditions are in
    else
      throw platform::Error(platform::RuntimeError::InvalidProcedureCall, QStringLiteral("DueConditions"),
                            QStringLiteral("unknown condition %1 in the schema text").arg(found.captured(0)));
    // Copies the text between the previous match's end and this match's start, so everything
    // outside placeholders passes through unchanged.
    expanded += QStringView(sql).mid(done, found.capturedStart() - done);
    expanded += condition;
    done = found.capturedEnd();
  }
  // Adds the tail after the last placeholder, or the whole text when nothing matched.
  expanded += QStringView(sql).mid(done);
  return globals::withFinishedStatus(expanded);
}

}  // namespace schema
