#pragma once
// The kit tests' sample report (layouts/sample.rpx) run over `rows` rows: names, results, and the
// test changing from TSH to FT4 after `firstGroupRows` rows.
#include <memory>

#include "platform/reporting/reportdocument.h"

namespace reporting::testing {

inline std::shared_ptr<ReportDocument> sampleReport(int rows, int firstGroupRows = 1 << 30) {
  auto document = std::make_shared<ReportDocument>();
  document->LoadLayout(QStringLiteral(VL_LAYOUT_FIXTURES "/sample.rpx"));
  auto table = std::make_shared<DataTable>(QStringList{QStringLiteral("Test"), QStringLiteral("Name"), QStringLiteral("Result")});
  for (int i = 0; i < rows; ++i)
    table->appendRow({i < firstGroupRows ? QStringLiteral("TSH") : QStringLiteral("FT4"), QStringLiteral("Patient %1").arg(i), i * 0.5});
  table->MoveFirst();
  document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport")).setRecordset(table);
  document->Run();
  return document;
}

}  // namespace reporting::testing
