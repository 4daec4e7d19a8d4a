#pragma once
// The short lists and checks of the worklist and result-review screens. Every call reads the
// database afresh; each answer is new and belongs to the caller.
#include "platform/core/dictionary.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>

namespace strongbox {

// Keys and items are texts in row order; the kit lot look-up's items are two-text lists.
using LookupDictionary = platform::Dictionary<QString, QVariant>;
// Column first: [0] test names, [1] kit lots, [2] result statuses; one entry per row, and one row of
// empty texts when there is none.
using TestKitTable = std::array<QStringList, 3>;

class IWLSupportArchive {
 public:
  virtual ~IWLSupportArchive() = default;

  // An unfinished sample (status below 20) of any type already has the cup number.
  virtual bool IsSampleCupDuplicate(int16_t nSampleCupNumber) = 0;
  // The same check with one sample left out, so that a sample's own saved cup is no duplicate of itself.
  virtual bool IsSampleCupDuplicateOfOther(int16_t nSampleCupNumber, int32_t lExceptSampleID) = 0;
  // The cup numbers that unfinished samples hold, ascending, each once.
  virtual QList<int16_t> UnfinishedSampleCups() = 0;
  // Tests with an active kit, or, with both arguments non-zero, the tests configured for the control
  // at that level; by test name.
  virtual LookupDictionary TestCodes(int32_t lControlID, uint8_t byControlLevel) = 0;
  virtual LookupDictionary ControlNames() = 0;
  virtual LookupDictionary ControlLotNums(const QString& sControlName) = 0;
  virtual LookupDictionary ControlLevels(int32_t lControlID) = 0;
  virtual LookupDictionary KitLotNumbers(int32_t lTestID) = 0;
  virtual LookupDictionary AdjustorLotNums(int32_t lKitID) = 0;
  virtual LookupDictionary AdjustorLevels(int32_t lKitID) = 0;
  // The unfinished results of one sample.
  virtual TestKitTable TestKitInfo(int32_t lSampleID) = 0;
  virtual LookupDictionary TestCodesResulted() = 0;
  virtual LookupDictionary LabelConfInfo() = 0;
};

}  // namespace strongbox
