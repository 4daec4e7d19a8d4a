#pragma once
// The conditions under which a stored row is still owed work that a stop may leave undone, each written
// once: the engine's triggers (placeholders in the main schema text, expanded as the text is read), the
// upgrade steps that fill the records and the start's reads take them from here.
//
// Each condition is a chain of ANDs over one row's columns; `row` qualifies them ("NEW", "OLD", an
// alias; empty: unqualified).
#include <QString>

namespace schema {

class DueConditions {
 public:
  // A finished result (from the first finished status on) never sent, tagged or cleared: automatic sending has still to
  // judge it.
  static QString resultToJudge(const QString& row = QString());
  // The lab's LIS is switched on: the configuration row (the first, as every program reads it) names an
  // LIS mode. A result that finishes while it is off is not owed to automatic sending: a start after it
  // is switched on again does not send it.
  static QString lisSwitchedOn();
  // A result to judge (resultToJudge) that finishes while the LIS is switched on: the engine puts it on
  // the record of results automatic sending owes a judgement.
  static QString resultOwedJudgement(const QString& row = QString());
  // A finished sample (at the first finished status) whose automatic print step has not run: it is owed its print.
  static QString sampleOwedPrint(const QString& row = QString());
  // The text with each placeholder "{{ResultToJudge ROW}}", "{{ResultOwedJudgement ROW}}" or
  // "{{SampleOwedPrint ROW}}" (ROW optional)
  // replaced by its condition and each "{{Finished}}" by the first finished status; an unknown
  // placeholder is refused (error 5).
  static QString expand(const QString& sql);
};

}  // namespace schema
