#pragma once
// What the row builder asks of the result formatter: one result's display text, then its flags, units
// and review-range mark. The program uses the result formatting library (ResultFormatterAdapter);
// tests put in formatters that fail on cue.
#include "platform/db/readtransaction.h"

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>

namespace outfeed {

class IResultFormatter {
 public:
  virtual ~IResultFormatter() = default;
  virtual QString FormatResult(int32_t lResultID, bool bDisplayQualOnly) = 0;
  // The columns of a result the formatter reads (comma-separated Results columns) when it can take
  // them from the caller's query of all the results; empty when it looks each result up itself.
  virtual QString ResultColumns() const { return {}; }
  // FormatResult for a result whose ResultColumns the caller read (empty: no such result).
  virtual QString FormatResultOfRow(int32_t lResultID, const QVariantList& resultColumns, bool bDisplayQualOnly) {
    Q_UNUSED(resultColumns);
    return FormatResult(lResultID, bDisplayQualOnly);
  }
  virtual QString ConcatenateFlags() = 0;
  virtual QString Units() = 0;
  virtual bool InReviewRange() = 0;
  // Held while the rows of one export are gathered: the results are read from one snapshot. Nothing
  // to hold for a formatter without a database.
  virtual std::unique_ptr<platform::db::ReadTransaction> HoldSnapshot() { return nullptr; }
};

// The result formatting library's ResultFormatWrapper behind the interface; made with the process's
// text server.
std::unique_ptr<IResultFormatter> MakeResultFormatter();

}  // namespace outfeed
