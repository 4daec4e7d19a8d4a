#pragma once
// What the worklist objects and the two look-up objects share: the property-name table and starting
// filter of their data member, the worklist look-ups, the automatic-numbering switch of the
// configuration, the process-wide sample-cup counter with the duplicate-cup check, and the forwarding of
// fetching, moving and editing to a data-bound base. Private to the library: only those owners make one.
//
// Cup numbering does not hand out a cup that an unfinished sample holds (the counter lives in memory
// only, so after a restart it would otherwise start again on cups still on the analyser), and the
// duplicate check leaves out the sample that the owner's current row shows, so that a sample's own saved
// cup is no duplicate of itself.
#include "collaborators/worklist/collaboratorglobals.h"
#include "collaborators/worklist/dynamicbasecollab.h"
#include "collaborators/worklist/rowoperations.h"
#include "database/datamembers.h"
#include "database/iwlsupportarchive.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace collaborators {

class BoundCollab;
class ConfigCollab;

// Declared for clients; nothing of the library fills or takes it.
struct udtDupSampleCupRec {
  int32_t lPrimaryKey = 0;
  int16_t nSampleCupNum = 0;
  double dtTimeCreated = 0.0;
  QString sAccNum;
  QString sName;
  int32_t enSampleType = 0;
};

class BaseWLCollab : public RowOperations<DynamicBaseCollab> {
 public:
  BaseWLCollab();
  ~BaseWLCollab() override;
  BaseWLCollab(const BaseWLCollab&) = delete;
  BaseWLCollab& operator=(const BaseWLCollab&) = delete;

  strongbox::TestKitTable TestKitInfo(int32_t lSampleID);
  strongbox::LookupDictionary TestCodes(int32_t lControlID, uint8_t byControlLevel);
  strongbox::LookupDictionary KitLotNums(int32_t lTestID);
  strongbox::LookupDictionary AdjustorLotNums(int32_t lKitID);
  strongbox::LookupDictionary AdjustorLevels(int32_t lKitID);
  strongbox::LookupDictionary ControlNames();
  // The name is bound as a parameter by the look-up archive: any text is data.
  strongbox::LookupDictionary ControlLotNums(const QString& sControlName);
  strongbox::LookupDictionary ControlLevels(int32_t lControlID);
  strongbox::LookupDictionary LabelConfigInfo();
  // The configuration's automatic cup numbering, read again from the database on every call.
  bool AutoNumberState();
  // The next cup of the shared counter (1 to 999, then 1 again) that no unfinished sample holds.
  int16_t NextSampleCup();
  void setStartingSampleCup(int16_t nStartingSampleCup);
  // Another unfinished sample (any type) already has the cup number.
  bool IsSampleCupDup(int16_t nSampleCupNum);

  // AddNew, Update, CancelUpdate, Delete, the moves, IsEOF, IsBOF, Find and Requery come from
  // RowOperations.
  bool Fetch(const QString& sWhere);
  // Only the samples that have not started: (Sam_Status = 0).
  bool FetchPendingOnly();
  bool GoToRec(const QString& sPriKeyFieldName, int32_t lPrimaryKey);
  void SetupBWLC(strongbox::enumDataMembers enWLDataMember, BoundCollab& objCollab);
  void PrepForDestroy();
  void RefreshCache();

  // The property-name table and starting filter of a data member.
  static PropNameArray propNameArrayFor(strongbox::enumDataMembers member);
  static QString startingFilterFor(strongbox::enumDataMembers member);

 private:
  DynamicBaseCollab* rowTarget() const override { return m_dataBoundBase.get(); }
  // The sample the owner's current row shows (0 when the owner has no sample).
  int32_t ownerSampleID() const;
  strongbox::IWLSupportArchive& archive() const;

  platform::ErrorTrail m_trail{QStringLiteral("BaseWLCollab")};
  std::shared_ptr<strongbox::IWLSupportArchive> m_lookUpArchive;
  std::shared_ptr<ConfigCollab> m_configView;
  BoundCollab* m_owner = nullptr;  // the owner holds this object, so it outlives it
  std::unique_ptr<DynamicBaseCollab> m_dataBoundBase;
};

}  // namespace collaborators
