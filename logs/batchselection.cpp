/*
 * Builds the condition, bound values and data member for one batch print request, then walks the
 * fetched member and collects ids. forType picks the adjustment query for type 3 and the sample
 * query for any other type. ids reads the bound record's field after each move, so that record
 * must already be bound to the wrapper's data object.
 */
#include "logs/batchselection.h"

#include "globals/varenluxglobals.h"

#include "logs/batchadjustmentids.h"
#include "logs/batchdawrapper.h"
#include "logs/batchsampleids.h"

#include "database/datamembers.h"
#include "platform/core/oledate.h"

namespace bulkfeeder {

BatchSelection BatchSelection::forType(int16_t nSampleType, double dtStart, double dtEnd) {
  BatchSelection selection;
  // The end bound is exclusive: taking the next second keeps every time within dtEnd's last
  // second, milliseconds included.
  const double endBefore = platform::OleDate::nextSecond(dtEnd);
  if (nSampleType == kAdjustor) {
    selection.enDataMember = strongbox::BATCH_ADJ_RESULTS;
    selection.sWhere = QStringLiteral(
        "(((AdjustmentHistories.AdjHist_CalibrationStatus)=10) AND "
        "((AdjustmentHistories.AdjHist_CalibrationDate) >= ?) AND "
        "((AdjustmentHistories.AdjHist_CalibrationDate) < ?)) GROUP BY AdjustmentHistories.AdjHist_ID"
        " ORDER BY AdjustmentHistories.AdjHist_ID");
    // Two values for the two placeholders: the range start and the exclusive end.
    selection.values = {dtStart, endBefore};
  } else {
    selection.enDataMember = strongbox::BATCH_NONADJ_RESULTS;
    // A sample whose last result was analysed in the range has a result analysed in it: the samples
    // are found through the results of the range first, not by grouping every finished sample.
    selection.sWhere = globals::withFinishedStatus(QStringLiteral(
        "(((Samples.Sam_Status) = {{Finished}}) And ((Results.Res_Type) = ?)) AND Samples.Sam_ID IN (SELECT Res_SamplesID "
        "FROM Results WHERE Res_TimeAnalyzed >= ? AND Res_TimeAnalyzed < ?) GROUP BY Samples.Sam_ID"
        " HAVING ((Max(Results.Res_TimeAnalyzed) >= ?) AND (Max(Results.Res_TimeAnalyzed) < ?))"
        " ORDER BY Samples.Sam_ID"));
    // Five values in placeholder order: the result type, the range for the IN subquery, then the
    // same range again for HAVING.
    selection.values = {static_cast<int>(nSampleType), dtStart, endBefore, dtStart, endBefore};
  }
  return selection;
}

std::vector<int32_t> BatchSelection::ids(BatchDAWrapper& wrapper, const BatchSampleIDs& samples,
                                         const BatchAdjustmentIDs& adjustments, int32_t maxIds) const {
  std::vector<int32_t> found;
  // A fetch that finds nothing answers false, and no ids are returned.
  if (!wrapper.Fetch(sWhere, values, enDataMember)) return found;
  while (!wrapper.IsEOF(enDataMember)) {
    found.push_back(enDataMember == strongbox::BATCH_ADJ_RESULTS ? adjustments.AdjHistID() : samples.SamplesID());
    // The test comes after the push, so one id beyond maxIds is returned. With maxIds 2 and five
    // rows the list holds 3 ids, and the caller reads that as too large.
    if (static_cast<int64_t>(found.size()) > maxIds) break;
    wrapper.MoveNext(enDataMember);
  }
  return found;
}

}  // namespace bulkfeeder
