/*
 * Answers the worklist's questions about samples, cups, tests, controls, kits and adjustors over
 * the connection opened when the object is made. Each method runs its query inside m_trail, so a
 * failure carries the operation's name. Most two-column look-ups go through lookUp to
 * BuildRSAndPopDict, which turns column 0 into keys and column 1 into items. KitLotNumbers,
 * TestKitInfo and the cup queries read their recordsets themselves. Queries that depend on
 * completion have their {{Finished}} placeholder filled by globals::withFinishedStatus before they
 * run.
 */
#include "database/wlsupportarchive.h"

#include "database/maindatabase.h"
#include "globals/varenluxglobals.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/storedquery.h"

namespace strongbox {

using platform::VariantConvert;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::Recordset;

namespace {

// Item text: Null and empty values read as the empty text.
QString itemText(const QVariant& value) { return VariantConvert::isNull(value) ? QString() : VariantConvert::toText(value); }

// Opens a forward-only, read-only recordset. The parameters are bound to the SQL's ? marks in
// order.
std::unique_ptr<Recordset> openReadOnly(const std::shared_ptr<platform::db::Connection>& connection, const QString& sql,
                                        const QVariantList& parameters) {
  auto recordset = std::make_unique<Recordset>(connection);
  recordset->Open(sql, CursorType::ForwardOnly, LockType::ReadOnly, parameters);
  return recordset;
}

}  // namespace

WLSupportArchive::WLSupportArchive() : m_connection(MainDatabase::connect()) {}

WLSupportArchive::~WLSupportArchive() = default;

bool WLSupportArchive::IsSampleCupDuplicate(int16_t nSampleCupNumber) {
  return m_trail.database("IWLSupportArchive_IsSampleCupDuplicate", [&] {
    const auto recordset =
        openReadOnly(m_connection, globals::withFinishedStatus(QStringLiteral("SELECT Sam_CupNum, Sam_Status FROM Samples WHERE (Sam_Status < {{Finished}}) AND "
                                                  "(Sam_CupNum = ?)")),
                     {QVariant::fromValue<int16_t>(nSampleCupNumber)});
    // BOF and EOF together mean no rows. Any unfinished sample on the cup makes it a duplicate.
    return !(recordset->IsBOF() && recordset->IsEOF());
  });
}

bool WLSupportArchive::IsSampleCupDuplicateOfOther(int16_t nSampleCupNumber, int32_t lExceptSampleID) {
  return m_trail.database("IWLSupportArchive_IsSampleCupDuplicateOfOther", [&] {
    const auto recordset = openReadOnly(
        m_connection,
        globals::withFinishedStatus(QStringLiteral("SELECT Sam_ID FROM Samples WHERE (Sam_Status < {{Finished}}) AND (Sam_CupNum = ?) AND (Sam_ID <> ?)")),
        {QVariant::fromValue<int16_t>(nSampleCupNumber), lExceptSampleID});
    // Leaving out the given sample ID stops a sample from clashing with its own cup.
    return !(recordset->IsBOF() && recordset->IsEOF());
  });
}

QList<int16_t> WLSupportArchive::UnfinishedSampleCups() {
  return m_trail.database("IWLSupportArchive_UnfinishedSampleCups", [&] {
    // IS NOT NULL keeps Null cups out of the integer conversion. DISTINCT and ORDER BY give each
    // cup once, in ascending order.
    const auto recordset = openReadOnly(
        m_connection, globals::withFinishedStatus(QStringLiteral("SELECT DISTINCT Sam_CupNum FROM Samples WHERE (Sam_Status < {{Finished}}) AND (Sam_CupNum IS NOT NULL) "
                       "ORDER BY Sam_CupNum")),
        {});
    QList<int16_t> cups;
    while (!recordset->IsEOF()) {
      cups.append(VariantConvert::toInteger(recordset->value(0)));
      recordset->MoveNext();
    }
    return cups;
  });
}

LookupDictionary WLSupportArchive::TestCodes(int32_t lControlID, uint8_t byControlLevel) {
  // Zero in either argument drops the control filter. DISTINCT is needed because a test with
  // several active kits would otherwise appear once per kit.
  if (byControlLevel == 0 || lControlID == 0)
    return lookUp("IWLSupportArchive_TestCodes",
                  QStringLiteral("SELECT DISTINCT Tests.Tests_ID, Tests.Tests_Name FROM Tests, Kits WHERE Tests.Tests_ID = "
                                 "Kits.Kits_TestsID AND Kits.Kits_Active = TRUE ORDER BY Tests.Tests_Name"));
  // The parameters are in the order of the ?s: level first, then control. With no DISTINCT, a test
  // linked twice at one level yields its key twice, and the look-up raises error 457.
  return lookUp("IWLSupportArchive_TestCodes",
                QStringLiteral("SELECT Tests.Tests_ID, Tests.Tests_Name FROM TestsControls, Levels, Tests WHERE "
                               "TestsControls.TstCtl_ID = Levels.Lev_TestsControlsID AND TestsControls.TstCtl_TestsID = "
                               "Tests.Tests_ID AND (Levels.Lev_Level = ?) AND (TestsControls.TstCtl_ControlsID = ?) "
                               "ORDER BY Tests.Tests_Name"),
                {byControlLevel, lControlID});
}

LookupDictionary WLSupportArchive::ControlNames() {
  // The name serves as both key and item.
  return lookUp("IWLSupportArchive_ControlNames",
                QStringLiteral("SELECT DISTINCT Ctl_Name as 'Key', Ctl_Name FROM Controls WHERE Ctl_Active = TRUE ORDER BY "
                               "Ctl_Name"));
}

LookupDictionary WLSupportArchive::ControlLotNums(const QString& sControlName) {
  // The name comes from the screen: it is bound, so quotes or other SQL characters in it stay data.
  return lookUp("IWLSupportArchive_ControlLotNums",
                QStringLiteral("SELECT Ctl_ID, Ctl_LotNum FROM Controls WHERE Ctl_Name = ? AND Ctl_Active = TRUE ORDER BY "
                               "Ctl_LotNum"),
                {sControlName});
}

LookupDictionary WLSupportArchive::ControlLevels(int32_t lControlID) {
  // DISTINCT because the same level can be configured for several of the control's tests.
  return lookUp("IWLSupportArchive_ControlLevels",
                QStringLiteral("SELECT DISTINCT Levels.Lev_Level AS `Key`, Levels.Lev_Level FROM Levels, TestsControls WHERE "
                               "Levels.Lev_TestsControlsID = TestsControls.TstCtl_ID AND (TestsControls.TstCtl_ControlsID = ?) "
                               "ORDER BY Levels.Lev_Level"),
                {lControlID});
}

LookupDictionary WLSupportArchive::KitLotNumbers(int32_t lTestID) {
  // Reads the stored query's named columns. The key is the kit ID and the item is [lot,
  // calibration status]. A Null lot raises when converted to text.
  return m_trail.database("IWLSupportArchive_KitLotNumbers", [&] {
    LookupDictionary kits;
    const auto recordset = platform::db::StoredQuery::open(m_connection, QStringLiteral("qryKitLotNumbers"), {lTestID},
                                                                     CursorType::ForwardOnly, LockType::ReadOnly);
    while (!recordset->IsEOF()) {
      const QStringList lotAndStatus{VariantConvert::toText(recordset->value(QStringLiteral("Kits_LotNum"))),
                                     VariantConvert::toText(recordset->value(QStringLiteral("FirstOfAdjHist_CalibrationStatus")))};
      kits.Add(VariantConvert::toText(recordset->value(QStringLiteral("AdjHist_KitsID"))), lotAndStatus);
      recordset->MoveNext();
    }
    return kits;
  });
}

// There is no ORDER BY, so lots come in whatever order the engine returns them.
LookupDictionary WLSupportArchive::AdjustorLotNums(int32_t lKitID) {
  return lookUp("IWLSupportArchive_AdjustorLotNums",
                QStringLiteral("SELECT DISTINCT Adj_LotNum as 'Key', Adj_LotNum FROM Adjustors WHERE Adj_KitsID = ?"),
                {lKitID});
}

// Keys are adjustor IDs and items are their levels.
LookupDictionary WLSupportArchive::AdjustorLevels(int32_t lKitID) {
  return lookUp("IWLSupportArchive_AdjustorLevels",
                QStringLiteral("SELECT Adj_ID, Adj_Level FROM Adjustors WHERE Adj_KitsID = ?"), {lKitID});
}

TestKitTable WLSupportArchive::TestKitInfo(int32_t lSampleID) {
  return m_trail.database("IWLSupportArchive_TestKitInfo", [&] {
    const auto recordset = openReadOnly(
        m_connection,
        globals::withFinishedStatus(QStringLiteral("SELECT Tests_Name, Kits_LotNum, Res_Status FROM Results, Kits, Tests WHERE Results.Res_KitsID = "
                       "Kits.Kits_ID AND Kits.Kits_TestsID = Tests.Tests_ID AND (Results.Res_SamplesID = ?) AND "
                       "(Results.Res_Status < {{Finished}})")),
        {lSampleID});
    // The table holds three parallel lists (test names, kit lots, result statuses), so row i is
    // element i of each.
    TestKitTable table;
    while (!recordset->IsEOF()) {
      // Columns are read by position, in the SELECT's order: name, lot, status. A Null in any of
      // them raises.
      for (int column = 0; column < 3; ++column) table[column].append(VariantConvert::toText(recordset->value(column)));
      recordset->MoveNext();
    }
    // No row has the shape of one row of empty texts.
    if (table[0].isEmpty())
      for (auto& column : table) column.append(QString());
    return table;
  });
}

// {{Finished}} is filled in on every call, both by TestCodesResulted and by the plan check in the
// tests.
const char* const WLSupportArchive::kTestCodesResultedQuery =
    "SELECT Tests.Tests_ID, Tests.Tests_Name FROM Tests WHERE EXISTS (SELECT 1 FROM Kits INNER JOIN Results ON "
    "Kits.Kits_ID = Results.Res_KitsID WHERE Kits.Kits_TestsID = Tests.Tests_ID AND Results.Res_Status >= {{Finished}}) "
    "ORDER BY Tests.Tests_ID";

LookupDictionary WLSupportArchive::TestCodesResulted() {
  return lookUp("IWLSupportArchive_TestCodesResulted", globals::withFinishedStatus(QString::fromLatin1(kTestCodesResultedQuery)));
}

LookupDictionary WLSupportArchive::LabelConfInfo() {
  return lookUp("IWLSupportArchive_LabelConfInfo", QStringLiteral("SELECT LblConf_ID, LblConf_Current FROM LabelConfigurations"));
}

LookupDictionary WLSupportArchive::BuildRSAndPopDict(const QString& sSQL, const QVariantList& parameters) {
  return m_trail.database("BuildRSAndPopDict", [&] {
    const auto recordset = openReadOnly(m_connection, sSQL, parameters);
    LookupDictionary entries;
    while (!recordset->IsEOF()) {
      // The key goes through toText, so a Null key raises. The item goes through itemText, so a
      // Null item becomes empty text.
      entries.Add(VariantConvert::toText(recordset->value(0)), itemText(recordset->value(1)));
      recordset->MoveNext();
    }
    return entries;
  });
}

LookupDictionary WLSupportArchive::lookUp(const char* procedure, const QString& sql, const QVariantList& parameters) {
  // The plain step wraps the database step, so its name follows BuildRSAndPopDict in the error's
  // source.
  return m_trail.plain(procedure, [&] { return BuildRSAndPopDict(sql, parameters); });
}

}  // namespace strongbox
