#pragma once
// What the batch print program asks of the batch data for one print request: the finished samples of
// one sample type whose latest analysed result lies in a date range, or the finished adjustments (type
// 3) whose calibration date lies in it, each id once and in id order. The dates are bound as day
// counts, and the range's end takes in its whole last second (times are stored with milliseconds).
// At most `maxIds` + 1 ids are read: one more than the caller prints tells it that the batch is too
// large.
#include <QVariantList>
#include <QString>
#include <cstdint>
#include <vector>

namespace bulkfeeder {

class BatchDAWrapper;
class BatchSampleIDs;
class BatchAdjustmentIDs;

struct BatchSelection {
  QString sWhere;
  QVariantList values;
  int32_t enDataMember = 0;

  static constexpr int16_t kAdjustor = 3;
  static BatchSelection forType(int16_t nSampleType, double dtStart, double dtEnd);

  // Fetches and walks the member; the ids come from the bound object of the member.
  std::vector<int32_t> ids(BatchDAWrapper& wrapper, const BatchSampleIDs& samples, const BatchAdjustmentIDs& adjustments,
                           int32_t maxIds) const;
};

}  // namespace bulkfeeder
