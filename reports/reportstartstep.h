#pragma once
// The start and end of a report's run. At the start, before the first row: the long patient report
// gets its print date and time, the laboratory name and its range subreports; the QC rules report gets
// its failed-rules and not-evaluated-rules subreports with their titles and messages; every report
// then stops asking the user anything. At the end the subreports and message lists go.
//
// The not-evaluated messages print whether or not a rule failed.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class TextServer;
}
namespace reporting {
class ReportDocument;
}

namespace docuforge {

class QCMessageLists;

class ReportStartStep {
 public:
  struct Print {
    reporting::ReportDocument* report = nullptr;
    QString reportName;  // layout base name, compared exactly
    std::function<QVariant(const QString&)> status;  // a column of the configuration row
    const platform::TextServer* texts = nullptr;
    std::function<void()> placeRanges;  // long patient report
    std::function<std::shared_ptr<reporting::ReportDocument>(const QString&)> qcSubreport;  // QC rules report
    const QCMessageLists* messages = nullptr;
    int32_t* rowIndex = nullptr;  // reused as the index of the message being written
  };

  // A control of a layout that a report's start reaches by its name.
  struct NamedControl {
    QString section;
    QString control;
  };
  // What the long patient report's start reaches by name: the checked labels, the print date, the
  // laboratory names and the five range subreports. Printing stops at the first of them that a layout
  // lacks, so a layout editor must keep them all.
  static std::vector<NamedControl> patientLongControls();

  // A type mismatch (13) in one action is passed over and the next action runs; any other error is
  // raised at once, the actions after it left undone.
  static void start(const Print& print);
  static void end(const Print& print);
};

}  // namespace docuforge
