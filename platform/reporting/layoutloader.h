#pragma once
// Reads a layout file (.rpx, an XML text of our own; see layoutwriter.h for a full example). The file
// is data only: elements that would run code, such as <script>, and anything else the format does not
// know are refused. Every refusal is a LayoutError that names the file, the line and the column.
#include <QByteArray>
#include <QString>

#include "platform/reporting/layout.h"
#include "platform/reporting/layouterror.h"

namespace reporting {

class LayoutLoader {
 public:
  static ReportLayout loadFile(const QString& path);
  // The file at `path`, or the one in the same folder whose name differs only in case.
  static QString findFile(const QString& path);
  // `fileName` is only used in error texts.
  static ReportLayout loadText(const QByteArray& text, const QString& fileName);
  // The section names a layout may use: ReportHeader, PageHeader, GroupHeader1..9, Detail,
  // GroupFooter1..9, PageFooter, ReportFooter.
  static bool isSectionName(const QString& name);
};

}  // namespace reporting
