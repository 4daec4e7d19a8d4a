#pragma once
// What the four sample review collaborators (patient, control, adjustor, verifier) share: the sample
// properties, the finished-sample selections by creation time and by search, newest first, the key
// search, and the tests that have a finished result. Texts of a search pass through SqlQuote and dates
// are written in the data layer's one locale-free form, so a quote in a name is data and the same range
// is selected whatever the user's locale.
#include "collaborators/review/reviewcollab.h"
#include "database/iwlsupportarchive.h"
#include "globals/varenluxglobals.h"

#include <QVariant>
#include <cstdint>

namespace collaborators {

class SampleReviewCollab : public ReviewCollab {
 public:
  ~SampleReviewCollab() override;

  int32_t PrimaryKey() const { return m_PrimaryKey; }
  void setPrimaryKey(int32_t value) { m_PrimaryKey = value; }
  int16_t SampleCupNum() const { return m_SampleCupNum; }
  void setSampleCupNum(int16_t value) { m_SampleCupNum = value; }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) { m_SampleID = value; }
  double SampleBarcodeReadDateTime() const { return m_SampleBarcodeReadDateTime; }
  void setSampleBarcodeReadDateTime(double value) { m_SampleBarcodeReadDateTime = value; }
  globals::enumStatus SampleStatus() const { return m_SampleStatus; }
  void setSampleStatus(globals::enumStatus value) { m_SampleStatus = value; }

  using RowNavigation<DynamicBaseCollab>::MoveLast;
  using RowNavigation<DynamicBaseCollab>::MovePrevious;
  // Finished samples (with bCompleteOnly True) or finished and in-process ones, created between the two
  // dates when either is not 0, newest first.
  bool FetchBySampleBarcodeReadDateTime(double dtStartDateTime, double dtEndDateTime,
                                        const QVariant& bCompleteOnly = QVariant(false));
  bool GoToRec(int32_t lPrimaryKey);
  // The condition FetchBySampleBarcodeReadDateTime selects its samples by (on the Samples table's
  // columns), for a caller that selects rows of those samples in one query.
  static QString sampleCondition(double dtStartDateTime, double dtEndDateTime, const QVariant& bCompleteOnly);

 protected:
  SampleReviewCollab(const QString& className, strongbox::enumDataMembers member, const QString& keyColumn);
  // The look-up archive when the class answers TestCodesResulted, then the base under "(Sam_ID = -1)" (empty).
  void setUpSampleReview(const PropNameArray& table, bool withLookUps);
  // Every test with a finished result of any sample; raises 91 for a class without look-ups.
  strongbox::LookupDictionary testCodesResulted();
  // The search: finished or in-process samples, the class's criteria (built with CollaboratorGlobals'
  // criterion helpers), the time condition and the newest-first order.
  bool fetchBySearch(const QString& criteria, double dtStartDateTime, double dtEndDateTime);

 private:
  static QString timeCondition(double dtStartDateTime, double dtEndDateTime);

  strongbox::enumDataMembers m_member;
  QString m_keyColumn;
  int32_t m_PrimaryKey = 0;
  int16_t m_SampleCupNum = 0;
  int32_t m_SampleID = 0;
  double m_SampleBarcodeReadDateTime = 0.0;
  globals::enumStatus m_SampleStatus = globals::STATUS_PENDING;
  std::shared_ptr<strongbox::IWLSupportArchive> m_lookUpArchive;
};

}  // namespace collaborators
