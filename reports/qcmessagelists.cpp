/*
 * Turns a run's QC evaluation rows into the failed and not-evaluated message lists. build clears
 * both lists. It then reads the across-level rule columns of the first row only, and walks every
 * row for its within-level rules. Each rule whose status is above passed can add one message,
 * built from texts of the text server joined with spaces. Each check runs under procedure with the
 * printing-error raise, so a failure comes out under that procedure's name.
 */
#include "reports/qcmessagelists.h"

#include <utility>

#include "platform/core/textserver.h"
#include "platform/core/variantconvert.h"
#include "platform/reporting/datatable.h"
#include "reports/errortrail.h"
#include "reports/reportrecords.h"

namespace docuforge {

using platform::VariantConvert;
using trail::procedure;
using trail::Raise;

namespace {

struct RuleColumn {
  const char* column;
  int32_t text;  // the rule's name
};

// Pairs of column and rule name text, walked in this order, which is the order of the messages.
// Across and within columns of the same rule share one name text.
const RuleColumn kAcross[] = {{"QCEval_2_2S_Across", 15},    {"QCEval_R_4S_Across", 432}, {"QCEval_3_1S_Across", 19},
                              {"QCEval_2OF3_2S_Across", 16}, {"QCEval_4_1S_Across", 21},  {"QCEval_6X_Across", 1437},
                              {"QCEval_8X_Across", 1438},    {"QCEval_9X_Across", 24},    {"QCEval_10X_Across", 12},
                              {"QCEval_12X_Across", 1439}};

const RuleColumn kWithin[] = {{"QCEval_1_3S", 11},          {"QCEval_2_2S_Within", 15}, {"QCEval_3_1S_Within", 19},
                              {"QCEval_2OF3_2S_Within", 16}, {"QCEval_4_1S_Within", 21}, {"QCEval_7T_Within", 23},
                              {"QCEval_6X_Within", 1437},    {"QCEval_8X_Within", 1438}, {"QCEval_9X_Within", 24},
                              {"QCEval_10X_Within", 12},     {"QCEval_12X_Within", 1439}};

// The single rule's name text; AddWithinMessage also compares against it to tell the single-rule
// message from the others.
constexpr int32_t kSingleRule = 1440;

int32_t statusOf(const reporting::DataTable& row, const char* column) {
  return VariantConvert::toLong(row.value(QLatin1String(column)));
}

// A Null name or level cannot be read as text.
QString textOf(const reporting::DataTable& row, const char* column) {
  const QVariant value = row.value(QLatin1String(column));
  // A Null control name or level raises invalid use of Null, and that fails the whole row under
  // WithinQCCheck.
  if (VariantConvert::isNull(value)) throw platform::Error::runtime(platform::RuntimeError::InvalidUseOfNull);
  return VariantConvert::toText(value);
}

}  // namespace

QString QCMessageLists::T(int32_t number) const { return m_texts.GetText(number); }

void QCMessageLists::clear() {
  m_colFailedMessages.clear();
  m_colNotEvalMessages.clear();
}

void QCMessageLists::build(reporting::DataTable& rows) {
  clear();
  // With no rows, both lists stay empty and the cursor is never moved.
  if (rows.rowCount() == 0) return;
  // The across check reads the first row; the loop then starts again at the first row for the
  // within checks.
  rows.MoveFirst();
  AcrossQCCheck(rows);
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) WithinQCCheck(rows);
}

void QCMessageLists::AcrossQCCheck(const reporting::DataTable& row) {
  procedure("AcrossQCCheck", Raise::PrintingError, [&] {
    for (const RuleColumn& rule : kAcross) {
      const int32_t status = statusOf(row, rule.column);
      // Every status above passed is handed on; AddAcrossMessage keeps only failed high, failed
      // low and not enough data.
      if (status > QCR_PASSED) AddAcrossMessage(status, T(rule.text));
    }
  });
}

void QCMessageLists::AddAcrossMessage(int32_t status, const QString& rule) {
  procedure("AddAcrossMessage", Raise::PrintingError, [&] {
    switch (status) {
      // Failed high and failed low differ only in their leading text, and both end with texts 1432
      // and 1434.
      case QCR_FAILED_HIGH: m_colFailedMessages << QStringList{T(1430), rule, T(1432), T(1434)}.join(QLatin1Char(' ')); break;
      case QCR_FAILED_LOW: m_colFailedMessages << QStringList{T(1431), rule, T(1432), T(1434)}.join(QLatin1Char(' ')); break;
      case QCR_NOT_ENOUGH_DATA: m_colNotEvalMessages << QStringList{rule, T(1433), T(1434)}.join(QLatin1Char(' ')); break;
      default: break;
    }
  });
}

void QCMessageLists::WithinQCCheck(const reporting::DataTable& row) {
  procedure("WithinQCCheck", Raise::PrintingError, [&] {
    const QString control = textOf(row, "Ctl_Name");
    const QString level = textOf(row, "CLS_LevelNum");
    const int32_t single = statusOf(row, "QCEval_SingleRule");
    // Name and level are read before this test, so a Null name fails the row even when its single
    // rule passed.
    if (single == QCR_PASSED) return;
    // A failed single rule gives one message and skips the row's other within rules. Any other
    // single status falls through to the full rule list.
    if (single == QCR_FAILED_HIGH || single == QCR_FAILED_LOW) {
      AddWithinMessage(single, T(kSingleRule), control, level);
      return;
    }
    for (const RuleColumn& rule : kWithin) {
      const int32_t status = statusOf(row, rule.column);
      if (status > QCR_PASSED) AddWithinMessage(status, T(rule.text), control, level);
    }
  });
}

void QCMessageLists::AddWithinMessage(int32_t status, const QString& rule, const QString& control, const QString& level) {
  procedure("AddWithinMessage", Raise::PrintingError, [&] {
    QStringList items;
    switch (status) {
      case QCR_FAILED_HIGH:
      case QCR_FAILED_LOW:
        items = {control, T(1436), level, T(1432), T(status == QCR_FAILED_HIGH ? 1430 : 1431), rule};
        // Every within rule except the single rule gets text 1435 at the end.
        if (rule != T(kSingleRule)) items << T(1435);
        m_colFailedMessages << items.join(QLatin1Char(' '));
        break;
      case QCR_NOT_ENOUGH_DATA:
        m_colNotEvalMessages << QStringList{control, T(1436), level, rule, T(1433), T(1435)}.join(QLatin1Char(' '));
        break;
      default: break;
    }
  });
}

}  // namespace docuforge
