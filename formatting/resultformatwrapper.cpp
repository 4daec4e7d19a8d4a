#include "formatting/resultformatwrapper.h"

#include "database/adjustmentvalidity.h"
#include "database/kitexpiry.h"
#include "database/maindatabase.h"
#include "formatting/resultflagtable.h"
#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/readtransaction.h"
#include "platform/db/recordset.h"
#include "platform/format/formatengine.h"
#include "platform/format/formatenginedata.h"
#include "platform/format/formatenginefactory.h"

#include <QStringList>
#include <array>
#include <optional>

namespace typesetter {

using platform::VariantConvert;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::Recordset;

namespace {

const platform::ErrorTrail kTrail(QStringLiteral("ResultFormatWrapper"));

// Cursor locations as the data layer's callers name them; ours are all local, so the
// location only documents the intent.
constexpr int32_t kServerCursor = 2;
constexpr int32_t kClientCursor = 3;

constexpr int32_t kQCFailedState = globals::OUT_OF_CONTROL;
constexpr int32_t kQCNotEvaluatedState = globals::CONTROL_NOT_EVALUATED;

// Texts standing for a result instead of its value.
constexpr int32_t kNotReportableText = 1243;
constexpr std::array<int32_t, 6> kInfoTexts = {1244, 1243, 1245, 1240, 1239, 1241};  // info codes 1 to 6

// The look-ups of one result run as prepared statements kept by the connection, each reading only
// the columns the formatter uses: an export formats thousands of results in a row.
const platform::db::HashedText kAdjHistorySql(QStringLiteral("SELECT ") + strongbox::AdjustmentValidity::columns() +
                                              QStringLiteral(" FROM AdjustmentHistories WHERE AdjHist_ID = ?"));
// The analysis moment is read only for a result judged with an adjustment (its key; 0 or Null: none),
// the one use the formatter makes of it: a result without one reads no row of the moments' table.
const QString kResultColumns = QStringLiteral(
    "Res_Status, Res_KitsID, Res_Type, Res_CalcAnswer, Res_RatioFlag, Res_TotalDilution, Res_TempStatus, "
    "Res_InControl, Res_TimeAnalyzed, Res_TimeCreated, Res_AdjustmentHistoriesID, "
    "CASE WHEN Res_AdjustmentHistoriesID <> 0 THEN ") +
    strongbox::AdjustmentValidity::analysisMomentColumn() + QStringLiteral(" END");
const platform::db::HashedText kResultSql(QStringLiteral("SELECT ") + kResultColumns +
                                          QStringLiteral(" FROM Results WHERE Res_ID = ?"));
enum ResultColumn {
  ResStatus, ResKitsID, ResType, ResCalcAnswer, ResRatioFlag, ResTotalDilution, ResTempStatus, ResInControl,
  ResTimeAnalyzed, ResTimeCreated, ResAdjustmentHistoriesID, ResAnalyzedUTC
};
const platform::db::HashedText kKitSql(QStringLiteral("SELECT Kits_TestsID, Kits_ExpDate FROM Kits WHERE Kits_ID = ?"));
enum KitColumn { KitTestsID, KitExpDate };
const platform::db::HashedText kCLRSql(
    QStringLiteral("SELECT CLR_LevelsID FROM ControlLevelResults WHERE CLR_ResultsID = ?"));
const platform::db::HashedText kLevelSql(
    QStringLiteral("SELECT Lev_LowLimit, Lev_HighLimit FROM Levels WHERE Lev_ID = ?"));
enum LevelColumn { LevLowLimit, LevHighLimit };
const QString kTestsAndNormalRangesSql = QStringLiteral(
    "SELECT * FROM Tests, TestRanges WHERE Tests.Tests_ID = TestRanges.TR_TestsID AND (TR_RangeNum = 1)");
const QString kConfigSql = QStringLiteral("SELECT IC_DecimalFormat FROM VarenluxConfiguration");

bool hasNoRow(const Recordset& rs) { return rs.IsBOF() && rs.IsEOF(); }

// The moment a result is judged at: its analysis, or its creation when it was never analysed (a Null
// or 0 analysis time). Nothing when neither is known.
std::optional<double> referenceTimeOf(const QVariantList& result) {
  return strongbox::AdjustmentValidity::momentOf(result[ResTimeAnalyzed], result[ResTimeCreated]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and set-up
// ---------------------------------------------------------------------------------------------

ResultFormatWrapper::ResultFormatWrapper() {
  {
    const platform::format::FormatEngineFactory factory;
    m_objFormatEngine = factory.CreateEngine(platform::format::FormatEngineFactory::kResultEngine);
    m_objFormatEngineData = factory.CreateEngineData();
  }
  OpenConnection();
  BuildCommands();
  BuildTestsAndNormalRangesRS();
  BuildConfigSettings();
}

ResultFormatWrapper::~ResultFormatWrapper() = default;

void ResultFormatWrapper::Init(std::shared_ptr<const platform::TextServer> objString) {
  if (!m_objString) m_objString = std::move(objString);
}

std::unique_ptr<platform::db::ReadTransaction> ResultFormatWrapper::HoldSnapshot() {
  m_kitsInSnapshot.clear();
  m_adjustmentsInSnapshot.clear();
  return std::make_unique<platform::db::ReadTransaction>(m_objConnection);
}

void ResultFormatWrapper::OpenConnection() {
  kTrail.database("OpenConnection", [&] { m_objConnection = strongbox::MainDatabase::connect(); });
}

void ResultFormatWrapper::BuildCommands() {
  kTrail.database("BuildCommands", [&] {
    // Prepared once here, so that a statement that cannot be prepared fails the construction.
    for (const auto* sql : {&kAdjHistorySql, &kResultSql, &kKitSql, &kCLRSql, &kLevelSql})
      m_objConnection->prepareCached(*sql);
  });
}

void ResultFormatWrapper::BuildTestsAndNormalRangesRS() {
  kTrail.database("BuildTestsAndNormalRangesRS", [&] {
    // Read once: the cache does not see later edits of the tests. A test with more than one normal
    // range row keeps its first, as a search from the first row finds it.
    const auto tests = CreateRecordset(kTestsAndNormalRangesSql, kClientCursor, static_cast<int32_t>(CursorType::Static));
    if (hasNoRow(*tests)) return;
    for (tests->MoveFirst(); !tests->IsEOF(); tests->MoveNext()) {
      const int32_t id = VariantConvert::toLong(tests->value(QStringLiteral("Tests_ID")));
      if (m_tests.contains(id)) continue;
      TestInputs& test = m_tests[id];
      test.sigDigits = tests->value(QStringLiteral("Tests_SigDigits"));
      test.reportingUnits = tests->value(QStringLiteral("Tests_ReportingUnits"));
      test.reportingFactor = tests->value(QStringLiteral("Tests_ReportingFactor"));
      test.assayMax = tests->value(QStringLiteral("Tests_AssayMax"));
      test.assayMin = tests->value(QStringLiteral("Tests_AssayMin"));
      test.formula = tests->value(QStringLiteral("Tests_Formula"));
      test.acceptCriteria = tests->value(QStringLiteral("Tests_AcceptCriteria"));
      test.normalHigh = tests->value(QStringLiteral("TR_High"));
      test.normalLow = tests->value(QStringLiteral("TR_Low"));
      test.calibrationFrequency = tests->value(QStringLiteral("Tests_CalibrationFreq"));
    }
  });
}

std::optional<QVariantList> ResultFormatWrapper::lookUp(const platform::db::HashedText& sql, int32_t key) {
  platform::db::Connection::Lease statement = m_objConnection->prepareCached(sql);
  statement->bind(1, QVariant(key));
  if (!statement->step()) return std::nullopt;
  QVariantList row;
  const int columns = statement->columnCount();
  row.reserve(columns);
  for (int column = 0; column < columns; ++column) row.append(statement->value(column));
  return row;
}

std::optional<QVariantList> ResultFormatWrapper::lookUpInSnapshot(const platform::db::HashedText& sql, int32_t key,
                                                                  QHash<int32_t, std::optional<QVariantList>>& cache) {
  // Only a held snapshot cannot change under the formatter (nothing is written on its connection
  // meanwhile); outside one every look-up reads the database.
  if (!m_objConnection->readTransactionOpen()) {
    cache.clear();
    return lookUp(sql, key);
  }
  const auto found = cache.constFind(key);
  if (found != cache.constEnd()) return *found;
  return *cache.insert(key, lookUp(sql, key));
}

void ResultFormatWrapper::BuildConfigSettings() {
  kTrail.database("BuildConfigSettings", [&] {
    const auto config = CreateRecordset(kConfigSql, kServerCursor, static_cast<int32_t>(CursorType::ForwardOnly));
    m_byDecimalFormat = VariantConvert::toByte(config->value(QStringLiteral("IC_DecimalFormat")));
  });
}

std::unique_ptr<Recordset> ResultFormatWrapper::CreateRecordset(const QString& sql, int32_t /*cursorLocation*/,
                                                                int32_t cursorType) {
  return kTrail.database("CreateRecordset", [&] {
    auto rs = std::make_unique<Recordset>(m_objConnection);
    rs->Open(sql, static_cast<CursorType>(cursorType), LockType::ReadOnly);
    return rs;
  });
}

// ---------------------------------------------------------------------------------------------
// The inputs of one result
// ---------------------------------------------------------------------------------------------

std::optional<QVariantList> ResultFormatWrapper::FetchResult(int32_t lResultID) {
  return kTrail.database("FetchResult", [&] { return lookUp(kResultSql, lResultID); });
}

std::optional<QVariantList> ResultFormatWrapper::FetchKit(int32_t lKitID) {
  return kTrail.database("FetchKit", [&] { return lookUpInSnapshot(kKitSql, lKitID, m_kitsInSnapshot); });
}

int32_t ResultFormatWrapper::TestIDOfKit(const std::optional<QVariantList>& kit) {
  return kTrail.database("TestIDOfKit", [&] {
    if (!kit) return int32_t(0);
    return VariantConvert::toLong((*kit)[KitTestsID]);
  });
}

int32_t ResultFormatWrapper::FetchLevelsIDForCLR(int32_t lResultID) {
  return kTrail.database("FetchLevelsIDForCLR", [&] {
    const auto clr = lookUp(kCLRSql, lResultID);
    if (!clr) return int32_t(0);
    const QVariant& levelId = clr->front();
    return VariantConvert::isNull(levelId) ? int32_t(0) : VariantConvert::toLong(levelId);
  });
}

std::optional<QVariantList> ResultFormatWrapper::FetchLevel(int32_t lLevelID) {
  return kTrail.database("FetchLevel", [&] { return lookUp(kLevelSql, lLevelID); });
}

bool ResultFormatWrapper::IsKitExpired(const std::optional<QVariantList>& kit, int32_t resultStatus,
                                       double dtReferenceTime) {
  return kTrail.database("IsKitExpired", [&] {
    if (!kit) return false;
    // The answer the result's calculation gave and the LIS takes: usable through the whole of its printed
    // day, and a result stored as kit expired carries EXP. A kit without an expiry date has not expired.
    return strongbox::KitExpiry::storedResultExpired(resultStatus, (*kit)[KitExpDate], dtReferenceTime);
  });
}

bool ResultFormatWrapper::IsAdjustmentValid(const QVariantList& result, const TestInputs& test, double dtReferenceTime) {
  return kTrail.database("IsAdjustmentValid", [&] {
    using strongbox::AdjustmentValidity;
    const QVariant& adjustmentId = result[ResAdjustmentHistoriesID];
    if (VariantConvert::isNull(adjustmentId)) return false;
    const auto row = lookUpInSnapshot(kAdjHistorySql, VariantConvert::toLong(adjustmentId), m_adjustmentsInSnapshot);
    if (!row) return false;
    const AdjustmentValidity::Adjustment adjustment = AdjustmentValidity::fromRow(*row);
    // Before or after by the moments where both are kept: summer time's repeated hour moves neither.
    const QVariant& analysedAt = result[ResTimeAnalyzed];
    const bool analysed = !VariantConvert::isNullOrEmpty(analysedAt) && VariantConvert::toDouble(analysedAt) != 0.0;
    const AdjustmentValidity::Stamp reference =
        AdjustmentValidity::Stamp::fromColumns(dtReferenceTime, analysed ? result[ResAnalyzedUTC] : QVariant());
    if (AdjustmentValidity::datedAfterAnalysis(adjustment, reference)) m_bAdjustmentAfterAnalysis = true;
    // The answer the result's calculation gave and the LIS takes: a result stored as adjustment overdue
    // carries ADJ, whatever its dates look like now.
    const auto verdict = AdjustmentValidity::judgeStoredResult(VariantConvert::toLong(result[ResStatus]), adjustment,
                                                               VariantConvert::toLong(test.calibrationFrequency),
                                                               reference);
    return verdict == AdjustmentValidity::Verdict::Valid;
  });
}

int32_t ResultFormatWrapper::FetchInputData(int32_t lResultID, const std::optional<QVariantList>& fetched) {
  return kTrail.plain("FetchInputData", [&]() -> int32_t {
    m_bQCFailed = false;
    m_bQCNotEvaluated = false;
    if (!fetched) return NoResult;
    const QVariantList& result = *fetched;
    const int32_t status = VariantConvert::toLong(result[ResStatus]);
    if (status < globals::kFirstFinishedStatus) return Unfinished;
    if (status >= globals::kFirstStatusWithoutDose) return ErrorStatus;

    const int32_t kitId = VariantConvert::toLong(result[ResKitsID]);
    const std::optional<double> referenceTime = referenceTimeOf(result);
    // One read of the kit gives both its expiry and its test.
    const std::optional<QVariantList> kit = FetchKit(kitId);
    m_bKitExpired = referenceTime && IsKitExpired(kit, status, *referenceTime);

    const auto found = m_tests.constFind(TestIDOfKit(kit));
    if (found == m_tests.constEnd()) return NoResult;
    const TestInputs& test = *found;

    const int32_t sigDigits = VariantConvert::toLong(test.sigDigits);
    // Rounded as the text will show it, so that the engine's comparisons agree with what is read.
    const auto rounded = [sigDigits](const QVariant& column) {
      const double value = VariantConvert::toDouble(column);
      return platform::ValueFormatter::RoundSignificant(value, sigDigits).value_or(value);
    };

    platform::format::FormatEngineData& data = *m_objFormatEngineData;
    const int32_t resultType = VariantConvert::toLong(result[ResType]);
    data.ResultType(resultType);
    data.ResultValue(rounded(result[ResCalcAnswer]));
    data.ResultFlag(VariantConvert::toLong(result[ResRatioFlag]));
    data.TotalDilution(
        VariantConvert::roundToLong(VariantConvert::toDouble(result[ResTotalDilution])));
    data.TemperatureOK(VariantConvert::toLong(result[ResTempStatus]) == 0);
    const int32_t inControl = VariantConvert::toLong(result[ResInControl]);
    data.QCOutOfControl(inControl != 0);
    const QVariant& units = test.reportingUnits;
    m_sUnits = VariantConvert::isNull(units) ? QString() : VariantConvert::toText(units);
    data.ReportingFactor(VariantConvert::toDouble(test.reportingFactor));
    data.AssayMax(VariantConvert::toDouble(test.assayMax));
    data.AssayMin(VariantConvert::toDouble(test.assayMin));
    data.FormulaNumber(VariantConvert::toLong(test.formula));
    data.SigDigits(sigDigits);
    const int32_t criteria = VariantConvert::toLong(test.acceptCriteria);
    data.MultiRules(criteria == globals::RULE_CRITERIA_MULTIRULES || criteria == globals::RULE_CRITERIA_MULTIRULES_NX);
    data.NormalRangeHigh(VariantConvert::toDouble(test.normalHigh));
    data.NormalRangeLow(VariantConvert::toDouble(test.normalLow));

    if (resultType == globals::SAMPLE_CONTROL) {
      if (const int32_t levelId = FetchLevelsIDForCLR(lResultID); levelId != 0) {
        if (const std::optional<QVariantList> level = FetchLevel(levelId)) {
          const double low = rounded((*level)[LevLowLimit]);
          const double high = rounded((*level)[LevHighLimit]);
          data.LevelHighLimit(high);
          data.LevelLowLimit(low);
        }
      }
    } else if (resultType != globals::SAMPLE_ADJUSTOR) {
      m_bQCFailed = inControl == kQCFailedState;
      m_bQCNotEvaluated = inControl == kQCNotEvaluatedState;
    }

    data.AdjustmentValid(referenceTime && IsAdjustmentValid(result, test, *referenceTime));
    data.DecimalFormat(m_byDecimalFormat);
    return InputsReady;
  });
}

// ---------------------------------------------------------------------------------------------
// Result text and outputs
// ---------------------------------------------------------------------------------------------

QString ResultFormatWrapper::FormatResult(int32_t lResultID, bool bDisplayQualOnly) {
  return kTrail.plain("FormatResult", [&] {
    // Reset before the look-up: a look-up that fails leaves no output of the result before.
    Reset();
    return FormatFetched(lResultID, FetchResult(lResultID), bDisplayQualOnly);
  });
}

const QString& ResultFormatWrapper::ResultColumns() { return kResultColumns; }

QString ResultFormatWrapper::FormatResult(int32_t lResultID, const QVariantList& resultColumns, bool bDisplayQualOnly) {
  return kTrail.plain("FormatResult", [&] {
    if (!resultColumns.isEmpty() && resultColumns.size() != ResAnalyzedUTC + 1)
      throw platform::Error::runtime(platform::RuntimeError::InvalidProcedureCall);
    Reset();
    if (resultColumns.isEmpty()) return FormatFetched(lResultID, std::nullopt, bDisplayQualOnly);
    return FormatFetched(lResultID, resultColumns, bDisplayQualOnly);
  });
}

QString ResultFormatWrapper::FormatFetched(int32_t lResultID, const std::optional<QVariantList>& fetched,
                                           bool bDisplayQualOnly) {
  switch (FetchInputData(lResultID, fetched)) {
    case InputsReady:
      m_objFormatEngineData->DisplayQualOnly(bDisplayQualOnly);
      m_objFormatEngine->Run(*m_objFormatEngineData);
      if (m_objFormatEngineData->NotReportable())
        m_sResult = textOf(kNotReportableText);
      else
        SetOutputData();
      break;
    case NoResult:
    case ErrorStatus: m_sResult = textOf(kNotReportableText); break;
    default: break;  // unfinished: no text yet
  }
  return m_sResult;
}

void ResultFormatWrapper::Reset() {
  m_objFormatEngineData->Reset();
  m_sUnits.clear();
  m_sResult.clear();
  m_bInReviewRange = false;
  m_bKitExpired = false;
  m_bAdjustmentAfterAnalysis = false;
  m_colFlags = std::make_shared<FlagCollection>();
}

void ResultFormatWrapper::SetOutputData() {
  kTrail.plain("SetOutputData", [&] {
    const platform::format::FormatEngineData& data = *m_objFormatEngineData;
    m_bInReviewRange = true;
    const int32_t info = data.InfoCode();
    if (info != platform::format::InfoCode::None) {
      m_sResult = ConvertResultInfoToString(info);
      m_sUnits.clear();
    } else {
      m_sResult = data.TextPart1() + data.TextPart2();
    }
    std::vector<int32_t>& codes = m_objFormatEngineData->FlagCodes();
    // A result shown as not reportable carries neither of the formatter's own flags.
    if (info != platform::format::InfoCode::NotReportable) {
      if (m_bKitExpired) codes.push_back(ResultFlagTable::kKitExpired);
      if (m_bAdjustmentAfterAnalysis) codes.push_back(ResultFlagTable::kAdjustmentAfterAnalysis);
    }
    m_colFlags = ConvertFlagsToString(SortFlags(codes));
  });
}

QString ResultFormatWrapper::ConvertResultInfoToString(int32_t lInfoCode) const {
  return kTrail.plain("ConvertResultInfoToString", [&] {
    if (lInfoCode < 1 || lInfoCode > static_cast<int32_t>(kInfoTexts.size())) return QString();
    return textOf(kInfoTexts[static_cast<size_t>(lInfoCode - 1)]);
  });
}

// ---------------------------------------------------------------------------------------------
// Flags
// ---------------------------------------------------------------------------------------------

std::vector<int32_t> ResultFormatWrapper::SortFlags(const std::vector<int32_t>& codes) const {
  return kTrail.plain("SortFlags", [&] {
    std::optional<int32_t> qc;
    if (m_bQCFailed)
      qc = ResultFlagTable::kQCFailed;
    else if (m_bQCNotEvaluated)
      qc = ResultFlagTable::kQCNotEvaluated;
    return ResultFlagTable::sorted(codes, qc);
  });
}

std::shared_ptr<FlagCollection> ResultFormatWrapper::ConvertFlagsToString(const std::vector<int32_t>& codes) const {
  return kTrail.plain("ConvertFlagsToString", [&] {
    // An export formats thousands of results with the same few flags: each list of codes is made into
    // its mnemonics and texts once for the language in force, and each result gets a copy of its own.
    const int32_t language = m_objString ? m_objString->Language() : platform::TextServer::processLanguage();
    if (language != m_flagSetsLanguage) {
      m_flagSets.clear();
      m_flagSetsLanguage = language;
    }
    auto known = m_flagSets.find(codes);
    if (known == m_flagSets.end()) {
      FlagCollection flags;
      for (int32_t code : codes)
        if (const auto flag = ResultFlagTable::find(code))
          flags.Add(QString::fromLatin1(flag->mnemonic), textOf(flag->textNumber));
      known = m_flagSets.emplace(codes, std::move(flags)).first;
    }
    return std::make_shared<FlagCollection>(known->second);
  });
}

QString ResultFormatWrapper::ConcatenateFlags() const {
  return kTrail.plain("ConcatenateFlags", [&] {
    if (!m_colFlags) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    // Joined in place: an export asks this of every result.
    QString joined;
    bool first = true;
    for (const auto& item : *m_colFlags) {
      if (!first) joined += QLatin1Char(',');
      joined += item.second;
      first = false;
    }
    return joined;
  });
}

QString ResultFormatWrapper::textOf(int32_t lTextNumber) const {
  if (m_objString) return m_objString->GetText(lTextNumber);
  // Never given a text server: the process language's texts rather than a failed report or upload.
  return platform::TextServer().GetText(lTextNumber);
}

}  // namespace typesetter
