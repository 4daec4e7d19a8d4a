#pragma once
// The records the QC graph passes between its data components and its windows: one control result
// as a chart point and grid row, and one run of points drawn alike.
#include "platform/core/dictionary.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace trendscope {

// lStatus of a point.
enum enumPointStatus : int32_t {
  POINT_INCLUDED = 1,
  POINT_EXCLUDED = 2,
  POINT_OUTSIDE_4SD = 3,  // outside target mean +/- 4 target SD; cannot be included
};

struct typeGraphPoint {
  double dResult = 0;       // plotted value; sort key of the result column
  double dZValue = 0;       // sort key of the Z column
  int32_t lResultID = 0;
  int32_t lDayOffset = 0;   // whole days from the range's start date (see GraphData)
  int32_t lStatus = 0;      // enumPointStatus
  int16_t nKitLot = 0;
  int16_t nAgnLot = 0;
  int16_t nAdjustmentKind = 0;  // the adjustment's status: 10 (valid) is shown in black, others in blue
  QString sTimeDateResulted;
  QString sTimeDateResultedKey;
  QString sResult;
  QString sZ;
  QString sTimeDateAdjustment;
  QString sTimeDateAdjustmentKey;
  QString sOperatorID;
  QString sComment;
  int32_t lCommentID = 0;
  bool bStampAfterToday = false;  // the result's time lies after today (sTimeDateResulted says so)
  // The result's time is later than that of a point measured after it (sTimeDateResulted says so).
  bool bStampOutOfOrder = false;
};

struct typeGraphSeries {
  int16_t nShape = 0;   // marker index; drawn as marker nShape + 1
  int32_t lColor = 0;   // colour value 0xBBGGRR (red in the low byte)
  std::vector<typeGraphPoint> atPoints;
};

// Id -> text in the order the lists are shown.
using GraphDictionary = platform::Dictionary<int32_t, QString>;

}  // namespace trendscope
