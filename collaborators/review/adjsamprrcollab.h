/*
 * One adjustor sample row, with each field exposed through a getter and a setter. Each field is
 * registered under the same name in the constructor, and SetupASRRC ties that name to a column
 * position. FetchBySearch narrows the rows by cup, test name, adjustor lot and a date range, and
 * TestCodesResulted reports the tests resulted.
 */
#pragma once
// Finished (and in-process) adjustor samples: data member 3 with the adjustor's lot, level, counts and
// the kit's test, searched by cup, test name, adjustor lot and creation time.
#include "collaborators/review/samplereviewcollab.h"

namespace collaborators {

class AdjSampRRCollab : public SampleReviewCollab {
 public:
  AdjSampRRCollab();

  int16_t AdjustorLotNum() const { return m_AdjustorLotNum; }
  void setAdjustorLotNum(int16_t value) { m_AdjustorLotNum = value; }
  globals::enumAdjustorLevel AdjustorLevel() const { return m_AdjustorLevel; }
  void setAdjustorLevel(globals::enumAdjustorLevel value) { m_AdjustorLevel = value; }
  int32_t AdjustorCPS() const { return m_AdjustorCPS; }
  void setAdjustorCPS(int32_t value) { m_AdjustorCPS = value; }
  double AdjustorMean() const { return m_AdjustorMean; }
  void setAdjustorMean(double value) { m_AdjustorMean = value; }
  double AdjustorCV() const { return m_AdjustorCV; }
  void setAdjustorCV(double value) { m_AdjustorCV = value; }
  const QString& AccNum() const { return m_AccNum; }
  void setAccNum(const QString& value) { m_AccNum = value; }
  // The name of the kit's test.
  const QString& TestCode() const { return m_TestCode; }
  void setTestCode(const QString& value) { m_TestCode = value; }
  int32_t AdjustorGoldCount() const { return m_AdjustorGoldCount; }
  void setAdjustorGoldCount(int32_t value) { m_AdjustorGoldCount = value; }
  int32_t AdjustmentHistoryID() const { return m_AdjustmentHistoryID; }
  void setAdjustmentHistoryID(int32_t value) { m_AdjustmentHistoryID = value; }

  // Every argument has a default (0, empty or 0.0), so a call with no arguments still builds all
  // three criteria and passes both date bounds as 0.0.
  bool FetchBySearch(int16_t nSampleCupNumber = 0, const QString& sTestCode = QString(), int16_t nAdjustorLotNumber = 0,
                     double dtStartDateTime = 0.0, double dtEndDateTime = 0.0);
  strongbox::LookupDictionary TestCodesResulted();
  void SetupASRRC();

 private:
  int16_t m_AdjustorLotNum = 0;
  // Starts at -1 cast to the enum, while every other field starts at zero or empty.
  globals::enumAdjustorLevel m_AdjustorLevel = static_cast<globals::enumAdjustorLevel>(-1);
  int32_t m_AdjustorCPS = 0;
  double m_AdjustorMean = 0.0;
  double m_AdjustorCV = 0.0;
  QString m_AccNum;
  QString m_TestCode;
  int32_t m_AdjustorGoldCount = 0;
  int32_t m_AdjustmentHistoryID = 0;
};

}  // namespace collaborators
