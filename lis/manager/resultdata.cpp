/*
 * Binds a result row of the joined view to fields, then turns the result's formatted text into the
 * value, flag and units sent to the LIS. Init must run before SetResultInfo, because it hands the
 * text server to the formatter. SetResultInfo reads m_ResultID, which addBindings binds to Res_ID.
 * The formatter's text is matched against catalogue texts: qualitative ones become 0, 1 or 2 with
 * flag N, and some empty the value. Otherwise a leading '>' or '<' becomes the flag, or the
 * formatter's flags are matched against the catalogue's high and low texts.
 */
#include "lis/manager/resultdata.h"

#include "database/istrongbox.h"
#include "formatting/resultformatwrapper.h"
#include "lis/manager/spacedtrail.h"
#include "platform/core/textserver.h"
#include "platform/db/bindingcollection.h"

namespace hostlink {

namespace {
// Texts the formatter gives in place of a value.
constexpr int32_t kTextQualitativeZero = 1240;
constexpr int32_t kTextQualitativeOne = 1239;
constexpr int32_t kTextQualitativeTwo = 1241;
// A result equal to any of these texts is sent with no value and no flag.
constexpr int32_t kTextsWithoutValue[] = {1242, 1243, 1244, 1245};
// The formatter's texts of the high and the low flag.
constexpr int32_t kTextHighFlag = 1229;
constexpr int32_t kTextLowFlag = 1231;
// Formulas whose results follow the second qualitative-only setting.
constexpr int16_t kHepFormulaA = 26;
constexpr int16_t kHepFormulaB = 27;
}  // namespace

ResultData::ResultData()
    : LISRecord(QStringLiteral("KitsResultsSamplesLISTestsOJ"), QStringLiteral("ResultData")),
      m_textServer(std::make_shared<platform::TextServer>()),
      m_formatter(std::make_unique<typesetter::ResultFormatWrapper>()) {}

ResultData::~ResultData() = default;

QString ResultData::text(int32_t lTextNumber) const { return m_textServer->GetText(lTextNumber).trimmed(); }

bool ResultData::resultIs(int32_t lTextNumber) const {
  // A text missing from the catalogue must not make every empty result match it.
  const QString t = text(lTextNumber);
  return !t.isEmpty() && m_Result == t;
}

// The formatter is set up with the shared text server before the base record's Init. The two
// qualitative-only settings are kept for SetResultInfo.
void ResultData::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox, bool bQualResult,
                      bool bHepQualResult) {
  m_formatter->Init(m_textServer);
  LISRecord::Init(objStrongbox);
  m_qualOnly = bQualResult;
  m_hepQualOnly = bHepQualResult;
}

void ResultData::SetResultInfo(int16_t nFormulaNum) {
  withSpacedTrail(QStringLiteral("ResultData"), "SetResultInfo", [&] {
    m_Result.clear();
    m_Flag.clear();
    m_Units.clear();
    // Only formulas kHepFormulaA and kHepFormulaB follow m_hepQualOnly; for example, formula 26
    // with m_hepQualOnly false formats quantitatively even when m_qualOnly is true.
    const bool qualOnly = (nFormulaNum == kHepFormulaA || nFormulaNum == kHepFormulaB) ? m_hepQualOnly : m_qualOnly;
    m_Result = m_formatter->FormatResult(m_ResultID, qualOnly).trimmed();
    m_Units = m_formatter->Units().trimmed();

    // The checks run in order and the first match ends the method, so a qualitative text never
    // reaches the flag checks below.
    if (resultIs(kTextQualitativeZero)) {
      m_Result = QStringLiteral("0");
      m_Flag = QStringLiteral("N");
      return;
    }
    if (resultIs(kTextQualitativeOne)) {
      m_Result = QStringLiteral("1");
      m_Flag = QStringLiteral("N");
      return;
    }
    if (resultIs(kTextQualitativeTwo)) {
      m_Result = QStringLiteral("2");
      m_Flag = QStringLiteral("N");
      return;
    }
    for (int32_t number : kTextsWithoutValue) {
      if (resultIs(number)) {
        // The flag stays empty as well, since it was cleared at the start.
        m_Result.clear();
        return;
      }
    }
    // A bound in the text moves into the flag: ">100" becomes flag ">" and result "100".
    if (m_Result.startsWith(QLatin1Char('>')) || m_Result.startsWith(QLatin1Char('<'))) {
      m_Flag = m_Result.left(1);
      m_Result = m_Result.mid(1);
      return;
    }
    const QString high = text(kTextHighFlag);
    const QString low = text(kTextLowFlag);
    if (const auto flags = m_formatter->Flags()) {
      // Flags are indexed from 1; the first one equal to the high or the low text decides. With no
      // flags object, or no match, the flag is N.
      for (int i = 1; i <= flags->Count(); ++i) {
        const QString flag = flags->ItemAt(i).trimmed();
        if (flag == high) {
          m_Flag = QStringLiteral("H");
          return;
        }
        if (flag == low) {
          m_Flag = QStringLiteral("L");
          return;
        }
      }
    }
    m_Flag = QStringLiteral("N");
  });
}

// Each binding ties a member to a record name and a column of the view.
void ResultData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_ResultType, QStringLiteral("ResultType"), QStringLiteral("Res_Type"));
  b.Add(&m_AccessionNumber, QStringLiteral("AccessionNumber"), QStringLiteral("Sam_AccessionNum"));
  b.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("Res_KitsID"));
  b.Add(&m_TotalDilution, QStringLiteral("TotalDilution"), QStringLiteral("Res_TotalDilution"));
  b.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Kits_TestsID"));
  b.Add(&m_KitLotNum, QStringLiteral("KitLotNum"), QStringLiteral("Kits_LotNum"));
  b.Add(&m_SamplesID, QStringLiteral("SamplesID"), QStringLiteral("Res_SamplesID"));
  b.Add(&m_QualResult, QStringLiteral("QualResult"), QStringLiteral("Res_RatioFlag"));
  b.Add(&m_QuantResult, QStringLiteral("QuantResult"), QStringLiteral("Res_CalcAnswer"));
  b.Add(&m_SendTag, QStringLiteral("SendTag"), QStringLiteral("Res_LISSendTag"));
  b.Add(&m_SendCount, QStringLiteral("SendCount"), QStringLiteral("Res_LISSendCount"));
  b.Add(&m_OrderDate, QStringLiteral("OrderDate"), QStringLiteral("LISTst_OrderDate"));
  b.Add(&m_CollectTime, QStringLiteral("CollectTime"), QStringLiteral("LISTst_CollectTime"));
  b.Add(&m_Priority, QStringLiteral("Priority"), QStringLiteral("LISTst_Priority"));
  b.Add(&m_TimeCreated, QStringLiteral("TimeCreated"), QStringLiteral("Res_TimeCreated"));
  b.Add(&m_TimeAnalyzed, QStringLiteral("TimeAnalyzed"), QStringLiteral("Res_TimeAnalyzed"));
  b.Add(&m_UserField1, QStringLiteral("UserField1"), QStringLiteral("LISTst_UserOne"));
  b.Add(&m_UserField2, QStringLiteral("UserField2"), QStringLiteral("LISTst_UserTwo"));
  b.Add(&m_CorrectedCPS, QStringLiteral("CorrectedCPS"), QStringLiteral("Res_CorrectedCPS"));
  b.Add(&m_UserID, QStringLiteral("UserID"), QStringLiteral("Res_UserID"));
  b.Add(&m_PatientID, QStringLiteral("PatientID"), QStringLiteral("LISTst_PatientID"));
  b.Add(&m_SampleCup, QStringLiteral("SampleCup"), QStringLiteral("Sam_CupNum"));
  b.Add(&m_ResultID, QStringLiteral("ResultID"), QStringLiteral("Res_ID"));
}

}  // namespace hostlink
