/*
 * Implements the result grid row. Init stores the data object and configuration, sets up the
 * formatter and builds a test record of its own on the same data object. Result moves
 * TESTS_AND_TESTRANGES to the result's test, so that the test record stands on that test's
 * formula, and then formats the text by primary key. Flags reads the flags of that last formatted
 * result. For formulas 26 and 27, Result always asks for the full text, and Flags strips one
 * qualitative text unless DisplayHepQualRatio is set.
 */
#include "lis/screen/lisscreenresultdata.h"

#include "database/istrongbox.h"
#include "formatting/resultformatwrapper.h"
#include "lis/manager/spacedtrail.h"
#include "platform/core/textserver.h"
#include "platform/db/bindingcollection.h"

namespace hostpanel {

namespace {
// The class name that every withSpacedTrail call here carries.
const QString kClass = QStringLiteral("LISScreenResultData");
// The qualitative outcome texts of the ratio tests, in the order they are looked for.
constexpr int32_t kQualitativeTexts[] = {1230, 1232, 1234};
}  // namespace

using hostlink::withSpacedTrail;

// The formatter exists from construction, so Init can call its Init and Flags can query it even
// before any Result.
LISScreenResultData::LISScreenResultData()
    : LISScreenRecord(QStringLiteral("ResultsData"), QString()),
      m_objFormatter(std::make_unique<typesetter::ResultFormatWrapper>()) {}

// Releases only the bindings of the owned test record. This record's own bindings are released by
// its owner, as ResultLookup's destructor does.
LISScreenResultData::~LISScreenResultData() {
  if (m_objTestData) m_objTestData->DestroyBindingCollection();
}

void LISScreenResultData::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox,
                               const std::shared_ptr<LISScreenConfigData>& objConfigData,
                               const std::shared_ptr<const platform::TextServer>& objString) {
  withSpacedTrail(kClass, "Init", [&] {
    // Throws before any member is changed, so a failed Init leaves the earlier state in place.
    if (!objStrongbox || !objConfigData) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    m_objFormatter->Init(objString);
    m_objConfigData = objConfigData;
    m_objStrongbox = objStrongbox;
    // On a second Init, the previous test record's bindings are released before it is replaced.
    if (m_objTestData) m_objTestData->DestroyBindingCollection();
    m_objTestData = std::make_unique<LISScreenTestData>();
    m_objTestData->Init(objStrongbox);
    // This is a fresh default TextServer, not objString. Flags reads the qualitative texts from
    // this object.
    m_objString = std::make_unique<platform::TextServer>();
    LISScreenRecord::Init(objStrongbox);
  });
}

// Without a test record the formula counts as 0, so nothing is qualitative before Init.
bool LISScreenResultData::isQualitativeRatioTest() const {
  const int16_t formula = m_objTestData ? m_objTestData->FormulaNum() : 0;
  return formula == 26 || formula == 27;
}

QString LISScreenResultData::Result() {
  if (!m_objStrongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  // Where the test has no row the formula stays that of the last test shown: the text is still the
  // formatter's, only the qualitative switch may differ.
  m_objStrongbox->MoveFirst(strongbox::TESTS_AND_TESTRANGES);
  // Starting from the first row makes Find land on the test's first matching row, wherever the
  // member stood. The return value of Find is ignored.
  m_objStrongbox->Find(QStringLiteral("Tests_ID = %1").arg(m_TestID), strongbox::TESTS_AND_TESTRANGES);
  // With formula 26, qualOnly is false. With formula 5 and DisplayQualRatio on, qualOnly is true.
  const bool qualOnly = isQualitativeRatioTest() ? false : m_objConfigData->DisplayQualRatio();
  return m_objFormatter->FormatResult(m_PrimaryKey, qualOnly).trimmed();
}

QString LISScreenResultData::Flags() {
  return withSpacedTrail(kClass, "Flags", [&] {
    // Before any result was formatted there are no flags to show.
    if (!m_objFormatter->Flags()) return QString();
    const QString flags = m_objFormatter->ConcatenateFlags();
    // Joined flags pass unchanged unless the test is formula 26 or 27 and DisplayHepQualRatio is
    // off.
    if (!isQualitativeRatioTest() || m_objConfigData->DisplayHepQualRatio()) return flags;
    // Falls back to a default TextServer when Init has not run.
    const platform::TextServer texts = m_objString ? *m_objString : platform::TextServer();
    QStringList qualitative;
    for (int32_t number : kQualitativeTexts) qualitative << texts.GetText(number);
    return withoutQualitativeFlag(flags, qualitative);
  });
}

// Takes the first non-empty text, in list order, that occurs in flags, and removes it together
// with one adjacent comma. For example, "H,Q,L" with Q gives "H,L"; "H,Q" gives "H"; "Q" gives "".
// QString::remove deletes every occurrence of the chosen pattern.
QString LISScreenResultData::withoutQualitativeFlag(QString flags, const QStringList& qualitativeTexts) {
  QString t;
  for (const QString& text : qualitativeTexts)
    if (!text.isEmpty() && flags.contains(text, Qt::CaseSensitive)) {
      t = text;
      break;
    }
  // If no text matches, or every text is empty, flags are returned as they came.
  if (t.isEmpty()) return flags;
  const QString comma = QStringLiteral(",");
  if (flags.contains(t + comma, Qt::CaseSensitive))
    flags.remove(t + comma, Qt::CaseSensitive);
  else if (flags.contains(comma + t, Qt::CaseSensitive))
    flags.remove(comma + t, Qt::CaseSensitive);
  else
    flags.remove(t, Qt::CaseSensitive);
  return flags;
}

// TestID comes from the kit's Kits_TestsID. PrimaryKey is the Res_ID that Result hands to the
// formatter.
void LISScreenResultData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_ResultType, QStringLiteral("ResultType"), QStringLiteral("Res_Type"));
  b.Add(&m_PrimaryKey, QStringLiteral("PrimaryKey"), QStringLiteral("Res_ID"));
  b.Add(&m_SampleCup, QStringLiteral("SampleCup"), QStringLiteral("Sam_CupNum"));
  b.Add(&m_AccessionNumber, QStringLiteral("AccessionNumber"), QStringLiteral("Sam_AccessionNum"));
  b.Add(&m_TotalDilution, QStringLiteral("TotalDilution"), QStringLiteral("Res_TotalDilution"));
  b.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Kits_TestsID"));
  b.Add(&m_SamplesID, QStringLiteral("SamplesID"), QStringLiteral("Sam_ID"));
  b.Add(&m_Status, QStringLiteral("Status"), QStringLiteral("Res_Status"));
  b.Add(&m_SendTag, QStringLiteral("SendTag"), QStringLiteral("Res_LISSendTag"));
  b.Add(&m_SendCount, QStringLiteral("SendCount"), QStringLiteral("Res_LISSendCount"));
  b.Add(&m_Cleared, QStringLiteral("Cleared"), QStringLiteral("Res_ClearedFromLIS"));
  b.Add(&m_TimeOrdered, QStringLiteral("TimeOrdered"), QStringLiteral("Res_TimeCreated"));
}

}  // namespace hostpanel
