/*
 * Puts the result formatting library's ResultFormatWrapper behind IResultFormatter. Every override
 * passes its call straight to one wrapper, so the flags, units and review-range mark asked for
 * after FormatResult or FormatResultOfRow come from the wrapper that just formatted that result.
 */
#include "formatting/resultformatwrapper.h"
#include "platform/db/readtransaction.h"
#include "programs/export/exportglobals.h"
#include "programs/export/iresultformatter.h"

namespace outfeed {

namespace {

class ResultFormatterAdapter : public IResultFormatter {
 public:
  // The wrapper is initialised with the string retriever that Globals() holds when the adapter is
  // made.
  ResultFormatterAdapter() { m_wrapper.Init(Globals().g_objStringRetriever); }
  QString FormatResult(int32_t lResultID, bool bDisplayQualOnly) override {
    return m_wrapper.FormatResult(lResultID, bDisplayQualOnly);
  }
  // Called on the wrapper class rather than on m_wrapper, so the column list does not depend on
  // this adapter's state.
  QString ResultColumns() const override { return typesetter::ResultFormatWrapper::ResultColumns(); }
  QString FormatResultOfRow(int32_t lResultID, const QVariantList& resultColumns, bool bDisplayQualOnly) override {
    return m_wrapper.FormatResult(lResultID, resultColumns, bDisplayQualOnly);
  }
  QString ConcatenateFlags() override { return m_wrapper.ConcatenateFlags(); }
  QString Units() override { return m_wrapper.Units(); }
  bool InReviewRange() override { return m_wrapper.InReviewRange(); }
  std::unique_ptr<platform::db::ReadTransaction> HoldSnapshot() override { return m_wrapper.HoldSnapshot(); }

 private:
  typesetter::ResultFormatWrapper m_wrapper;
};

}  // namespace

std::unique_ptr<IResultFormatter> MakeResultFormatter() { return std::make_unique<ResultFormatterAdapter>(); }

}  // namespace outfeed
