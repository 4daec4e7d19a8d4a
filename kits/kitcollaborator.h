#pragma once
// The kit screen's business class: walks the active kits with each kit's test kept in step, finds a
// kit by test name and lot, reads a kit's details and adjustment state, decodes kit labels and adds,
// overwrites and deletes kits. It has its own data object (its own connection to the main database).
//
// Guards beyond the plain walk-through: a test name is quoted as data in the search; a kit is deleted
// only when the search for it succeeded; a kit is overwritten only by labels of its own test and lot;
// labels of a test the database does not know are not stored.
#include "kits/adjhistory.h"
#include "kits/kitenums.h"
#include "kits/kitlabeldecoder.h"
#include "kits/typekitinfo.h"
#include "kits/typekitlot.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace reagentry {

class KitTest;
class KitInfo;
class KitAdjustor;

class KitCollaborator {
 public:
  // Error numbers of a kit's adjustment data.
  static constexpr int32_t kMissingHighAdjustor = static_cast<int32_t>(0x80047D2Au);
  static constexpr int32_t kMissingAdjustor = static_cast<int32_t>(0x80047D2Bu);
  static constexpr int32_t kMissingAdjustment = static_cast<int32_t>(0x80047D2Cu);

  KitCollaborator();
  ~KitCollaborator();
  KitCollaborator(const KitCollaborator&) = delete;
  KitCollaborator& operator=(const KitCollaborator&) = delete;

  // The record through which adjustment histories are read and written; the host may set its own.
  std::shared_ptr<AdjHistory> m_objAdjHistory;

  typeKitInfo GetKitInfo();
  typeKitLot GetKitLot();
  bool FindKit(const QString& sTestName, int16_t nKitLot);
  bool FirstKit();
  bool KitEOF();
  bool KitBOF();
  bool NextKit();
  bool PrevKit();
  bool DeleteKit(const QString& sTestName, int16_t nKitLot);
  bool KitDelete();
  bool AddNewKit();
  bool OverWriteKit();
  enumKitLotError DecodeBar(const QString& sBarCode, int16_t nPosition);
  QString ASCStr2BitStr(const QString& sASCStr) const;
  double KitCalc(int16_t nMantissa, int16_t nExp) const;
  void ParseAdj(const QString& sBitStr);
  bool ParseBar(const QString& sBitStr, int16_t nType);
  void ParseCP(const QString& sBitStr, int16_t nType);

  // What the decoded labels said.
  const KitLabelDecoder& DecodedKit() const { return m_decoded; }

 private:
  static bool isTwoLevelFormula(int16_t formula);
  bool listEmpty();
  // Keeps stepping while the kit reached is inactive; false when it comes back to where it began.
  bool stepToActiveKit(bool forward);
  bool putTestInStep();
  // One kit on or back, the test following when it changes; false past either end.
  bool stepKit(bool forward);
  bool findKitFromTest(const QString& sTestName, int16_t nKitLot);
  // The kit row's columns that every set of labels writes: active, lots, expiry and curve.
  void writeLabelValues();
  void addAdjustorRows(int32_t kitId, int16_t formula);
  double overwriteAdjustorRows(int32_t kitId, int16_t formula);
  void addAdjustmentRow(int32_t kitId, double adjustorCps, bool writeAdjustorCps);
  // After a rolled-back write, the kit list is read again and put back on the kit.
  void resyncAfterRollback(int32_t kitId);
  int32_t DoseToCPS(double dose, int16_t formula) const;
  AdjHistory& adjHistory();

  platform::ErrorTrail m_trail{QStringLiteral("KitCollaborator")};
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
  std::unique_ptr<KitTest> m_objKitTest;
  std::unique_ptr<KitInfo> m_objKitInfo;
  std::unique_ptr<KitAdjustor> m_objKitAdjustor;
  KitLabelDecoder m_decoded;
};

}  // namespace reagentry
