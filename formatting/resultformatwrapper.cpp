#include "formatting/resultformatwrapper.h"

#include "database/maindatabase.h"
#include "formatting/resultflagtable.h"
#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/readtransaction.h"
#include "platform/db/recordset.h"
#include "platform/format/formatengine.h"
#include "platform/format/formatenginedata.h"
#include "platform/format/formatenginefactory.h"

#include <QDateTime>
#include <QStringList>
#include <array>
#include <optional>

namespace typesetter {

using platform::OleDate;
using platform::VariantConvert;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::Recordset;

namespace {

const platform::ErrorTrail kTrail(QStringLiteral("ResultFormatWrapper"));

// Cursor locations as the callers of the old data access named them; ours are all local, so the
// location only documents the intent.
constexpr int32_t kServerCursor = 2;
constexpr int32_t kClientCursor = 3;

constexpr int32_t kAdjustmentAccepted = globals::CALIBRATION_ADJUSTED;
constexpr int32_t kQCFailedState = globals::OUT_OF_CONTROL;
constexpr int32_t kQCNotEvaluatedState = globals::CONTROL_NOT_EVALUATED;

// Texts standing for a result instead of its value.
constexpr int32_t kNotReportableText = 1243;
constexpr std::array<int32_t, 6> kInfoTexts = {1244, 1243, 1245, 1240, 1239, 1241};  // info codes 1 to 6

const QString kAdjHistorySql =
    QStringLiteral("SELECT AdjHist_CalibrationDate, AdjHist_CalibrationStatus FROM AdjustmentHistories WHERE AdjHist_ID = ?");
// Only the columns the formatter reads: a result row is wide, and an export formats thousands.
const QString kResultSql = QStringLiteral(
    "SELECT Res_Status, Res_KitsID, Res_Type, Res_CalcAnswer, Res_RatioFlag, Res_TotalDilution, Res_TempStatus, "
    "Res_InControl, Res_TimeAnalyzed, Res_TimeCreated, Res_AdjustmentHistoriesID FROM Results WHERE Res_ID = ?");
const QString kKitSql = QStringLiteral("SELECT Kits_TestsID, Kits_ExpDate FROM Kits WHERE Kits_ID = ?");
const QString kCLRSql = QStringLiteral("SELECT CLR_LevelsID FROM ControlLevelResults WHERE CLR_ResultsID = ?");
const QString kLevelSql = QStringLiteral("SELECT * FROM Levels WHERE Lev_ID = ?");
const QString kTestsAndNormalRangesSql = QStringLiteral(
    "SELECT * FROM Tests, TestRanges WHERE Tests.Tests_ID = TestRanges.TR_TestsID AND (TR_RangeNum = 1)");
const QString kConfigSql = QStringLiteral("SELECT IC_DecimalFormat FROM VarenluxConfiguration");

bool hasNoRow(const Recordset& rs) { return rs.IsBOF() && rs.IsEOF(); }

void execute(Recordset& command, const QString& sql, int32_t parameter) {
  command.Open(sql, CursorType::ForwardOnly, LockType::ReadOnly, {parameter});
}

// The moment a result is judged at: its analysis, or its creation when it was never analysed (a Null
// or 0 analysis time). Nothing when neither is known.
std::optional<double> referenceTimeOf(const Recordset& result) {
  const QVariant analysed = result.value(QStringLiteral("Res_TimeAnalyzed"));
  if (!VariantConvert::isNullOrEmpty(analysed) && VariantConvert::toDouble(analysed) != 0.0)
    return VariantConvert::toDouble(analysed);
  const QVariant created = result.value(QStringLiteral("Res_TimeCreated"));
  if (VariantConvert::isNullOrEmpty(created)) return std::nullopt;
  return VariantConvert::toDouble(created);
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
  return std::make_unique<platform::db::ReadTransaction>(m_objConnection);
}

void ResultFormatWrapper::OpenConnection() {
  kTrail.database("OpenConnection", [&] { m_objConnection = strongbox::MainDatabase::connect(); });
}

void ResultFormatWrapper::BuildCommands() {
  kTrail.database("BuildCommands", [&] {
    for (auto* command : {&m_objAdjHistoryCmd, &m_objResultCmd, &m_objKitCmd, &m_objCLRCmd, &m_objLevelCmd})
      *command = std::make_unique<Recordset>(m_objConnection);
  });
}

void ResultFormatWrapper::BuildTestsAndNormalRangesRS() {
  kTrail.database("BuildTestsAndNormalRangesRS", [&] {
    // A static cursor keeps the rows it read: the cache does not see later edits of the tests.
    m_objTestsAndNormalRangesRS =
        CreateRecordset(kTestsAndNormalRangesSql, kClientCursor, static_cast<int32_t>(CursorType::Static));
  });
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

Recordset& ResultFormatWrapper::FetchResult(int32_t lResultID) {
  return kTrail.database("FetchResult", [&]() -> Recordset& {
    execute(*m_objResultCmd, kResultSql, lResultID);
    return *m_objResultCmd;
  });
}

const Recordset& ResultFormatWrapper::FetchKit(int32_t lKitID) {
  return kTrail.database("FetchKit", [&]() -> const Recordset& {
    execute(*m_objKitCmd, kKitSql, lKitID);
    return *m_objKitCmd;
  });
}

int32_t ResultFormatWrapper::TestIDOfKit(const Recordset& kit) {
  return kTrail.database("TestIDOfKit", [&] {
    if (hasNoRow(kit)) return int32_t(0);
    return VariantConvert::toLong(kit.value(QStringLiteral("Kits_TestsID")));
  });
}

int32_t ResultFormatWrapper::FetchLevelsIDForCLR(int32_t lResultID) {
  return kTrail.database("FetchLevelsIDForCLR", [&] {
    execute(*m_objCLRCmd, kCLRSql, lResultID);
    if (hasNoRow(*m_objCLRCmd)) return int32_t(0);
    const QVariant levelId = m_objCLRCmd->value(QStringLiteral("CLR_LevelsID"));
    return VariantConvert::isNull(levelId) ? int32_t(0) : VariantConvert::toLong(levelId);
  });
}

Recordset& ResultFormatWrapper::FetchLevel(int32_t lLevelID) {
  return kTrail.database("FetchLevel", [&]() -> Recordset& {
    execute(*m_objLevelCmd, kLevelSql, lLevelID);
    return *m_objLevelCmd;
  });
}

bool ResultFormatWrapper::IsKitExpired(const Recordset& kit, double dtReferenceTime) {
  return kTrail.database("IsKitExpired", [&] {
    if (hasNoRow(kit)) return false;
    // A kit without an expiry date has not expired (it is not "expired since 1899").
    const QVariant expiry = kit.value(QStringLiteral("Kits_ExpDate"));
    if (VariantConvert::isNullOrEmpty(expiry)) return false;
    // The kit is good to the last second of its expiry day. Worked on the calendar, not on a date
    // text, so no date or time setting can change the answer.
    const QDateTime lastSecond(OleDate::toDate(VariantConvert::toDouble(expiry)), QTime(23, 59, 59), Qt::UTC);
    return lastSecond < OleDate::toDateTime(dtReferenceTime);
  });
}

bool ResultFormatWrapper::IsAdjustmentValid(const Recordset& result, double dtReferenceTime) {
  return kTrail.database("IsAdjustmentValid", [&] {
    const QVariant adjustmentId = result.value(QStringLiteral("Res_AdjustmentHistoriesID"));
    if (VariantConvert::isNull(adjustmentId)) return false;
    execute(*m_objAdjHistoryCmd, kAdjHistorySql, VariantConvert::toLong(adjustmentId));
    if (hasNoRow(*m_objAdjHistoryCmd)) return false;
    if (VariantConvert::toLong(m_objAdjHistoryCmd->value(QStringLiteral("AdjHist_CalibrationStatus"))) !=
        kAdjustmentAccepted)
      return false;
    const double adjusted = VariantConvert::toDouble(m_objAdjHistoryCmd->value(QStringLiteral("AdjHist_CalibrationDate")));
    const double days = OleDate::datePart(dtReferenceTime) - OleDate::datePart(adjusted);
    const int32_t frequency =
        VariantConvert::toLong(m_objTestsAndNormalRangesRS->value(QStringLiteral("Tests_CalibrationFreq")));
    if (adjusted > dtReferenceTime) m_bAdjustmentAfterAnalysis = true;
    return days <= frequency;
  });
}

int32_t ResultFormatWrapper::FetchInputData(int32_t lResultID) {
  return kTrail.plain("FetchInputData", [&]() -> int32_t {
    m_bQCFailed = false;
    m_bQCNotEvaluated = false;
    Recordset& result = FetchResult(lResultID);
    if (hasNoRow(result)) return NoResult;
    const int32_t status = VariantConvert::toLong(result.value(QStringLiteral("Res_Status")));
    if (status < globals::kFirstFinishedStatus) return Unfinished;
    if (status >= globals::kFirstStatusWithoutDose) return ErrorStatus;

    const int32_t kitId = VariantConvert::toLong(result.value(QStringLiteral("Res_KitsID")));
    const std::optional<double> referenceTime = referenceTimeOf(result);
    // One read of the kit gives both its expiry and its test.
    const Recordset& kit = FetchKit(kitId);
    m_bKitExpired = referenceTime && IsKitExpired(kit, *referenceTime);

    Recordset& tests = *m_objTestsAndNormalRangesRS;
    if (hasNoRow(tests)) return NoResult;
    tests.MoveFirst();
    const int32_t testId = TestIDOfKit(kit);
    if (!tests.Find(QStringLiteral("Tests_ID = %1").arg(testId))) return NoResult;

    const int32_t sigDigits = VariantConvert::toLong(tests.value(QStringLiteral("Tests_SigDigits")));
    // Rounded as the text will show it, so that the engine's comparisons agree with what is read.
    const auto rounded = [sigDigits](const QVariant& column) {
      const double value = VariantConvert::toDouble(column);
      const QString text = platform::ValueFormatter::FormatSignificant(value, sigDigits, globals::US_DECIMAL);
      if (text.isEmpty()) return value;
      return VariantConvert::parseNumber(text).value_or(value);
    };

    platform::format::FormatEngineData& data = *m_objFormatEngineData;
    const int32_t resultType = VariantConvert::toLong(result.value(QStringLiteral("Res_Type")));
    data.ResultType(resultType);
    data.ResultValue(rounded(result.value(QStringLiteral("Res_CalcAnswer"))));
    data.ResultFlag(VariantConvert::toLong(result.value(QStringLiteral("Res_RatioFlag"))));
    data.TotalDilution(
        VariantConvert::roundToLong(VariantConvert::toDouble(result.value(QStringLiteral("Res_TotalDilution")))));
    data.TemperatureOK(VariantConvert::toLong(result.value(QStringLiteral("Res_TempStatus"))) == 0);
    const int32_t inControl = VariantConvert::toLong(result.value(QStringLiteral("Res_InControl")));
    data.QCOutOfControl(inControl != 0);
    const QVariant units = tests.value(QStringLiteral("Tests_ReportingUnits"));
    m_sUnits = VariantConvert::isNull(units) ? QString() : VariantConvert::toText(units);
    data.ReportingFactor(VariantConvert::toDouble(tests.value(QStringLiteral("Tests_ReportingFactor"))));
    data.AssayMax(VariantConvert::toDouble(tests.value(QStringLiteral("Tests_AssayMax"))));
    data.AssayMin(VariantConvert::toDouble(tests.value(QStringLiteral("Tests_AssayMin"))));
    data.FormulaNumber(VariantConvert::toLong(tests.value(QStringLiteral("Tests_Formula"))));
    data.SigDigits(sigDigits);
    const int32_t criteria = VariantConvert::toLong(tests.value(QStringLiteral("Tests_AcceptCriteria")));
    data.MultiRules(criteria == globals::RULE_CRITERIA_MULTIRULES || criteria == globals::RULE_CRITERIA_MULTIRULES_NX);
    data.NormalRangeHigh(VariantConvert::toDouble(tests.value(QStringLiteral("TR_High"))));
    data.NormalRangeLow(VariantConvert::toDouble(tests.value(QStringLiteral("TR_Low"))));

    if (resultType == globals::SAMPLE_CONTROL) {
      if (const int32_t levelId = FetchLevelsIDForCLR(lResultID); levelId != 0) {
        Recordset& level = FetchLevel(levelId);
        if (!hasNoRow(level)) {
          const double low = rounded(level.value(QStringLiteral("Lev_LowLimit")));
          const double high = rounded(level.value(QStringLiteral("Lev_HighLimit")));
          data.LevelHighLimit(high);
          data.LevelLowLimit(low);
        }
      }
    } else if (resultType != globals::SAMPLE_ADJUSTOR) {
      m_bQCFailed = inControl == kQCFailedState;
      m_bQCNotEvaluated = inControl == kQCNotEvaluatedState;
    }

    data.AdjustmentValid(referenceTime && IsAdjustmentValid(result, *referenceTime));
    data.DecimalFormat(m_byDecimalFormat);
    return InputsReady;
  });
}

// ---------------------------------------------------------------------------------------------
// Result text and outputs
// ---------------------------------------------------------------------------------------------

QString ResultFormatWrapper::FormatResult(int32_t lResultID, bool bDisplayQualOnly) {
  return kTrail.plain("FormatResult", [&] {
    m_objFormatEngineData->Reset();
    ResetOutput();
    switch (FetchInputData(lResultID)) {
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
  });
}

void ResultFormatWrapper::ResetOutput() {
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
    auto flags = std::make_shared<FlagCollection>();
    for (int32_t code : codes)
      if (const auto flag = ResultFlagTable::find(code))
        flags->Add(QString::fromLatin1(flag->mnemonic), textOf(flag->textNumber));
    return flags;
  });
}

QString ResultFormatWrapper::ConcatenateFlags() const {
  return kTrail.plain("ConcatenateFlags", [&] {
    if (!m_colFlags) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    QStringList texts;
    for (const auto& item : *m_colFlags) texts << item.second;
    return texts.join(QLatin1Char(','));
  });
}

QString ResultFormatWrapper::textOf(int32_t lTextNumber) const {
  if (m_objString) return m_objString->GetText(lTextNumber);
  // Never given a text server: the process language's texts rather than a failed report or upload.
  return platform::TextServer().GetText(lTextNumber);
}

}  // namespace typesetter
