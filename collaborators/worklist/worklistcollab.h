#pragma once
// What the four worklist objects (patient, control, verifier, adjustor) have in common: the sample
// properties every one of them shows, and the operations that they hand to their worklist base with
// their own class name in the error trail. Each class adds its own properties, look-ups, search and
// set-up. Texts that a search puts into a filter pass through SqlQuote, so a quote in a name or an
// accession number is data, never SQL.
//
// Fetch and Find take condition text as it stands: trusted text that callers build themselves, never
// a user's typing. A Fetch that the database refuses raises its error and leaves the rows as they were.
#include "collaborators/worklist/boundcollab.h"
#include "collaborators/worklist/rowoperations.h"
#include "database/datamembers.h"
#include "database/iwlsupportarchive.h"
#include "globals/varenluxglobals.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace collaborators {

class BaseWLCollab;

extern template class RowNavigation<BaseWLCollab>;
extern template class RowOperations<BaseWLCollab>;

class WorklistCollab : public BoundCollab, public RowOperations<BaseWLCollab> {
 public:
  ~WorklistCollab() override;

  int32_t PrimaryKey() const { return m_PrimaryKey; }
  void setPrimaryKey(int32_t value) { m_PrimaryKey = value; }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) { m_SampleID = value; }
  globals::enumStatus SampleStatus() const { return m_SampleStatus; }
  void setSampleStatus(globals::enumStatus value) { m_SampleStatus = value; }
  int16_t SampleCupNum() const { return m_SampleCupNum; }
  void setSampleCupNum(int16_t value);
  double TimeCreated() const { return m_TimeCreated; }
  void setTimeCreated(double value) { m_TimeCreated = value; }

  // The unfinished results of the sample that SampleID holds now.
  strongbox::TestKitTable TestKitInfo();
  bool AutoNumberState();
  int16_t NextSampleCup();
  void setStartingSampleCup(int16_t nStartingSampleCup);
  bool IsSampleCupDup(int16_t nSampleCupNum);
  // AddNew, Update, CancelUpdate, Delete, the moves, IsEOF, IsBOF, Find and Requery come from
  // RowOperations; Update of a new row makes it a sample of this worklist's type, linked to its sample row.
  // The empty text stands for "(Sam_Status < 20)"; any other text is the whole filter.
  bool Fetch(const QString& sWhere);
  bool FetchPendingOnly();
  // The row whose key column holds the key.
  bool GoToRec(int32_t lPrimaryKey);
  // Teardown before release: the worklist base lets go of the bindings, the rows and the configuration
  // view, and is released.
  virtual void PrepForDestroy();

 protected:
  WorklistCollab(const QString& className, strongbox::enumDataMembers member, QString keyColumn,
                 globals::enumStatus initialStatus);
  // The set-up: a worklist base bound to this object's data member under "(Sam_Status < 20)". The
  // callers add their own step to the trail.
  void setUpWorklist();
  void tearDownWorklist();
  // The filter of a search: (Sam_Status = 0) or, for the patient worklist, (Sam_Status < 20), with the
  // cup clause when the cup is not 0.
  static QString searchFilter(const QString& statusClause, int16_t nSampleCupNumber);
  // The search of the control and adjustor worklists: the pending samples, of one cup when it is not 0.
  bool fetchPendingByCup(int16_t nSampleCupNumber);
  BaseWLCollab& base() const;
  BaseWLCollab* rowTarget() const override { return m_worklistBase.get(); }
  const platform::ErrorTrail& trail() const { return m_trail; }

  int16_t m_SampleCupNum = 0;

 private:
  platform::ErrorTrail m_trail;
  strongbox::enumDataMembers m_member;
  QString m_keyColumn;
  int32_t m_PrimaryKey = 0;
  int32_t m_SampleID = 0;
  globals::enumStatus m_SampleStatus;
  double m_TimeCreated = 0.0;
  std::unique_ptr<BaseWLCollab> m_worklistBase;
};

}  // namespace collaborators
