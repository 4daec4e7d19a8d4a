#pragma once
// The worklist look-ups over a connection of the object's own, opened when it is made and held for its
// life. Values that go into SQL are numbers written by this code or bound parameters, never raw text.
#include "database/iwlsupportarchive.h"
#include "platform/core/errortrail.h"

#include <QVariantList>
#include <memory>

namespace platform::db {
class Connection;
}

namespace strongbox {

class WLSupportArchive : public IWLSupportArchive {
 public:
  // Opens the main database named by the settings store; a failure leaves no object.
  WLSupportArchive();
  ~WLSupportArchive() override;

  bool IsSampleCupDuplicate(int16_t nSampleCupNumber) override;
  bool IsSampleCupDuplicateOfOther(int16_t nSampleCupNumber, int32_t lExceptSampleID) override;
  QList<int16_t> UnfinishedSampleCups() override;
  LookupDictionary TestCodes(int32_t lControlID, uint8_t byControlLevel) override;
  LookupDictionary ControlNames() override;
  LookupDictionary ControlLotNums(const QString& sControlName) override;
  LookupDictionary ControlLevels(int32_t lControlID) override;
  LookupDictionary KitLotNumbers(int32_t lTestID) override;
  LookupDictionary AdjustorLotNums(int32_t lKitID) override;
  LookupDictionary AdjustorLevels(int32_t lKitID) override;
  TestKitTable TestKitInfo(int32_t lSampleID) override;
  LookupDictionary TestCodesResulted() override;
  // Its query: asked test by test (a test's kits each lead to their results by index, and the first
  // finished one answers) instead of going through every finished result stored.
  static const char* const kTestCodesResultedQuery;
  LookupDictionary LabelConfInfo() override;

  // Runs a two-column SELECT: the first column becomes the key, the second the item (Null as "").
  LookupDictionary BuildRSAndPopDict(const QString& sSQL, const QVariantList& parameters = {});

 private:
  // The shared look-up with the calling operation's step added to the trail.
  LookupDictionary lookUp(const char* procedure, const QString& sql, const QVariantList& parameters = {});

  platform::ErrorTrail m_trail{QStringLiteral("WLSupportArchive")};
  std::shared_ptr<platform::db::Connection> m_connection;
};

}  // namespace strongbox
