#pragma once
// Saves a layout in the format LayoutLoader reads, so that a saved layout loads back equal. Example:
//
//   <report name="Control" version="1">
//     <page size="A4" left="15" top="12" right="15" bottom="12"/>
//     <fields><field name="TestCode"/></fields>
//     <section name="PageHeader" height="20">
//       <label name="lblTitle" x="0" y="0" width="180" height="8" size="14" bold="true" caption="CONTROL REPORT"/>
//       <line name="linTop" x1="0" y1="18" x2="180" y2="18" pen="0.3"/>
//     </section>
//     <section name="GroupHeader1" height="10" groupby="Sam_ID">...</section>
//     <section name="Detail" height="5">
//       <datacontrol name="datReport"/>
//       <textbox name="txtTest" x="0" y="0" width="30" height="5" field="Tests_Name"/>
//       <textbox name="txtDate" x="30" y="0" width="40" height="5" value="vbFormatter.FormatDate(Res_TimeAnalyzed, 1, 1)"/>
//     </section>
//     <section name="PageFooter" height="6">
//       <textbox name="txtPage" x="0" y="0" width="180" height="5" align="right" value="&quot;Page &quot; &amp; PageNumber()"/>
//     </section>
//   </report>
#include <QByteArray>
#include <QString>

#include "platform/reporting/layout.h"

namespace reporting {

class LayoutWriter {
 public:
  static QByteArray toText(const ReportLayout& layout);
  // Writes through a temporary file, so that a failed save leaves the old file whole. Raises
  // LayoutError when the file cannot be written.
  static void saveFile(const ReportLayout& layout, const QString& path);
};

}  // namespace reporting
