/*
 * Turns chosen result rows into one nested results message, and writes nothing to the database.
 * Init must run first: it opens the three data members, binds the row objects and caches the
 * decimal format. RetrieveDataToSend then selects the rows by bound ids, sorted by sample and
 * result. BuildResultsData walks those rows, calling LoadPatientData at each new sample and
 * LoadOrderData at each new result. LoadOrderData points m_testData at the row's test through
 * showTestOfRow and then nests LoadResultData. m_patientFound carries the patient lookup's outcome
 * from LoadPatientData to the order records that follow it.
 */
#include "lis/manager/processresults.h"

#include "database/istrongbox.h"
#include "lis/manager/configurationdata.h"
#include "lis/manager/lismgrdawrapper.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/patientsample.h"
#include "lis/manager/resultdata.h"
#include "lis/manager/singletons.h"
#include "lis/manager/spacedtrail.h"
#include "lis/manager/testdata.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/oledate.h"
#include "platform/db/connection.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace hostlink {

using namespace platform::astm;
using strongbox::KITS_RESULTS_SAMPLES_LISTESTS_OJ;
using strongbox::PS_AND_SAMPLES;
using strongbox::TESTS_AND_TESTRANGES;

namespace {

template <typename Call>
auto withTrail(const char* procedure, Call&& call) {
  // Runs the call under withSpacedTrail, with this class's name and the procedure name, and
  // returns what the call returns.
  return withSpacedTrail(QStringLiteral("ProcessResults"), procedure, std::forward<Call>(call));
}

// A ResultType of this value takes its patient fields from the PS_AND_SAMPLES row; any other type
// takes only the patient id from the result row.
constexpr uint8_t kPatientResult = 1;

std::shared_ptr<ConfigurationData> configuration() {
  auto config = Singletons::configuration();
  // Called anew for each record, so a changed maker mode or sender id shows in the next record; a
  // missing configuration object raises Object variable not set.
  if (!config) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  return config;
}

// A result id from a key of the caller's dictionary: a whole number, never text that could change
// the query it goes into.
int32_t resultIdOf(const RecordKey& key) {
  // An integer key is used as it is; a text key is trimmed and parsed, so " 42 " gives 42 and "4x"
  // raises Type mismatch.
  if (const auto* number = std::get_if<int32_t>(&key)) return *number;
  bool ok = false;
  const int32_t id = std::get<QString>(key).trimmed().toInt(&ok);
  if (!ok) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
  return id;
}

// The message's 16-bit counter of order records.
int16_t nextCount(int16_t counter) {
  // Raises Overflow at 32,767 rather than wrapping round to a negative key.
  if (counter == std::numeric_limits<int16_t>::max()) throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return static_cast<int16_t>(counter + 1);
}

// "yyyymmddhhmmss" of a day count.
QString timeStamp(double dayCount) {
  return platform::OleDate::toDateTime(dayCount).toString(QStringLiteral("yyyyMMddhhmmss"));
}

}  // namespace

ProcessResults::ProcessResults(std::shared_ptr<LISMgrDAWrapper> wrapper)
    : m_wrapper(std::move(wrapper)),
      m_resultData(std::make_unique<ResultData>()),
      m_patientSample(std::make_unique<PatientSample>()),
      m_testData(std::make_unique<TestData>()) {}

ProcessResults::~ProcessResults() {
  // Releases each row object's bindings before the objects themselves go.
  m_resultData->DestroyBindingCollection();
  m_patientSample->DestroyBindingCollection();
  m_testData->DestroyBindingCollection();
}

void ProcessResults::Init() {
  withTrail("Init", [&] {
    // A wrapper handed to the constructor is kept; only without one is a new wrapper made here.
    if (!m_wrapper) m_wrapper = std::make_shared<LISMgrDAWrapper>();
    // Opened on no row (no key is 0) so that the row objects can bind; every upload fetches them anew.
    m_wrapper->CreateDataMember(KITS_RESULTS_SAMPLES_LISTESTS_OJ, QStringLiteral("Res_ID = 0"));
    m_wrapper->CreateDataMember(PS_AND_SAMPLES, QStringLiteral("Sam_ID = 0"));
    m_wrapper->CreateDataMember(TESTS_AND_TESTRANGES, QStringLiteral("Tests_ID = 0"));
    const auto config = configuration();
    const auto strongbox = m_wrapper->Strongbox();
    // The qualitative-result settings are read only here, so a later change needs a new Init.
    m_resultData->Init(strongbox, config->QualResult(), config->HepQualResult());
    m_patientSample->Init(strongbox);
    m_testData->Init(strongbox, config->DecimalFormat());
    // Cached for StripGroupingSeparator, which runs on every range and value field.
    m_decimalFormat = config->DecimalFormat();
  });
}

bool ProcessResults::RetrieveDataToSend(const RecordPtr& dctResultsToSend) {
  return withTrail("RetrieveDataToSend", [&] {
    // A null or empty dictionary returns false and runs no query.
    if (!dctResultsToSend || dctResultsToSend->Count() == 0) return false;
    if (dctResultsToSend->Count() > std::numeric_limits<int16_t>::max())
      throw platform::Error::runtime(platform::RuntimeError::Overflow);
    QStringList marks;
    QVariantList ids;
    // Each id adds one placeholder, so three ids give "Res_ID In (?, ?, ?)" with the ids bound,
    // never spliced into the text.
    for (const auto& [key, item] : *dctResultsToSend) {
      ids << resultIdOf(key);
      marks << QStringLiteral("?");
    }
    // Sorted so that a sample's results make one patient record and a result's LIS test rows lie
    // together (the first one is sent).
    return m_wrapper->Fetch(KITS_RESULTS_SAMPLES_LISTESTS_OJ,
                            QStringLiteral("Res_ID In (") + marks.join(QStringLiteral(", ")) +
                                QStringLiteral(") ORDER BY Res_SamplesID, Res_ID, LISTst_ID"),
                            ids);
  });
}

RecordPtr ProcessResults::BuildResultsData() {
  return withTrail("BuildResultsData", [&] {
    m_message = RecordDictionary::create();
    // With no current row there is nothing to send, so LIS_MGR_ERROR_NO_RESULTS is raised.
    if (!m_wrapper->MoveFirst(KITS_RESULTS_SAMPLES_LISTESTS_OJ)) raiseNumber(LIS_MGR_ERROR_NO_RESULTS);
    m_currentSampleId = m_resultData->SamplesID();
    RecordPtr patient = LoadPatientData();
    int16_t counter = 0;
    // One set for the whole message; because of the sort order, a result's extra LIS test rows
    // come straight after its first one.
    QSet<int32_t> sent;
    // Each pass handles the current row and then advances. A patient record is added only when the
    // sample changes or the rows run out. For rows of sample A (results 1 and 2) then sample B
    // (result 3), this gives P2 {O0, O1}, then P3 {O2}.
    for (;;) {
      // A second LIS test row of a result already in the message adds nothing.
      if (!sent.contains(m_resultData->ResultID())) {
        sent.insert(m_resultData->ResultID());
        patient->addChild(QStringLiteral("O%1").arg(counter), LoadOrderData());
        counter = nextCount(counter);
      }
      if (!m_wrapper->MoveNext(KITS_RESULTS_SAMPLES_LISTESTS_OJ)) {
        m_message->addChild(QStringLiteral("P%1").arg(counter), patient);
        return m_message;
      }
      // The finished patient is keyed with the count so far, before LoadPatientData reads the new
      // sample's row.
      if (m_resultData->SamplesID() != m_currentSampleId) {
        m_currentSampleId = m_resultData->SamplesID();
        m_message->addChild(QStringLiteral("P%1").arg(counter), patient);
        patient = LoadPatientData();
      }
    }
  });
}

RecordPtr ProcessResults::LoadPatientData() {
  return withTrail("LoadPatientData", [&] {
    auto patient = RecordDictionary::create();
    patient->addField(PATIENT_RECORD_TYPE, QStringLiteral("P"));
    // Reset so that, for a result that is not a patient result or has no sample row, LoadOrderData
    // sends an empty physician.
    m_patientFound = false;
    if (m_resultData->ResultType() == kPatientResult) {
      // With no matching sample row, the patient record carries only its type (and the special
      // field in maker mode).
      m_patientFound = m_wrapper->Fetch(PS_AND_SAMPLES, QStringLiteral("Sam_ID = ?"), {m_resultData->SamplesID()});
      if (m_patientFound) {
        patient->addField(PATIENT_PRACTICE_ID, m_patientSample->PatientID());
        patient->addField(PATIENT_NAME, m_patientSample->PatientName());
        patient->addField(PATIENT_SEX, m_patientSample->SexChar());
        // A DOB of 0 counts as unknown and leaves the birth date out.
        if (m_patientSample->DOB() != 0)
          patient->addField(PATIENT_BIRTHDATE,
                            platform::OleDate::toDate(m_patientSample->DOB()).toString(QStringLiteral("yyyyMMdd")));
      }
    } else {
      patient->addField(PATIENT_PRACTICE_ID, m_resultData->PatientID());
    }
    if (configuration()->ZEPMode()) patient->addField(PATIENT_SPECIAL_ONE, m_resultData->UserField1());
    return patient;
  });
}

void ProcessResults::showTestOfRow() {
  const int32_t testId = m_resultData->TestID();
  // Range 1 first: it is the range the upload's properties stand for.
  if (m_wrapper->Fetch(TESTS_AND_TESTRANGES, QStringLiteral("Tests_ID = ? ORDER BY TR_RangeNum"), {testId})) {
    m_testData->showRangeRow();
    return;
  }
  // A test without a range row is still sent under its own name, not the test shown before.
  auto& db = *m_wrapper->Strongbox()->GetDBConnection();
  const QVariant name = db.scalar(QStringLiteral("SELECT Tests_Name FROM Tests WHERE Tests_ID = ?"), {testId});
  const QVariant formula = db.scalar(QStringLiteral("SELECT Tests_Formula FROM Tests WHERE Tests_ID = ?"), {testId});
  m_testData->showTestWithoutRanges(name.toString(), static_cast<int16_t>(formula.toInt()));
}

RecordPtr ProcessResults::LoadOrderData() {
  return withTrail("LoadOrderData", [&] {
    // Must come first: the test name here, and the ranges and formula in LoadResultData, are read
    // from the test it shows.
    showTestOfRow();
    auto order = RecordDictionary::create();
    order->addField(ORDER_RECORD_TYPE, QStringLiteral("O"));
    order->addField(ORDER_ACCESSION_NUMBER, m_resultData->AccessionNumber());
    order->addField(ORDER_TEST_ID, m_testData->TestName());
    order->addField(ORDER_DILUTION, QVariant(m_resultData->TotalDilution()));
    order->addField(ORDER_PRIORITY, m_resultData->Priority());
    order->addField(ORDER_REQUESTED_DATETIME, m_resultData->OrderDate());
    order->addField(ORDER_COLLECTION_DATETIME, m_resultData->CollectTime());
    if (m_resultData->ResultType() == kPatientResult)
      order->addField(ORDER_PHYSICIAN, m_patientFound ? m_patientSample->Physician() : QString());
    if (configuration()->ZEPMode()) {
      order->addField(ORDER_INSTRUMENT_SPECIMEN_ID, QVariant::fromValue<int16_t>(m_resultData->SampleCup()));
      order->addField(ORDER_USER_ONE, m_resultData->UserField2());
      order->addField(ORDER_LAB_ONE, QVariant(m_resultData->CorrectedCPS()));
      order->addField(ORDER_LAB_TWO, QVariant(m_resultData->KitLotNum()));
    }
    // Each order holds exactly one result, always keyed R1.
    order->addChild(QStringLiteral("R1"), LoadResultData());
    return order;
  });
}

RecordPtr ProcessResults::LoadResultData() {
  return withTrail("LoadResultData", [&] {
    auto result = RecordDictionary::create();
    result->addField(RESULT_RECORD_TYPE, QStringLiteral("R"));
    result->addField(RESULT_OPERATOR_ID, m_resultData->UserID());
    // A time that rounds to 0 (e.g. 0.3) counts as unset, and its field is left out.
    if (std::nearbyint(m_resultData->TimeCreated()) != 0)
      result->addField(RESULT_START_DATETIME, timeStamp(m_resultData->TimeCreated()));
    if (std::nearbyint(m_resultData->TimeAnalyzed()) != 0)
      result->addField(RESULT_END_DATETIME, timeStamp(m_resultData->TimeAnalyzed()));
    result->addField(RESULT_TEST_ID, m_testData->TestName());
    result->addField(RESULT_RANGE_HIGH, StripGroupingSeparator(m_testData->RangeHigh()));
    result->addField(RESULT_RANGE_LOW, StripGroupingSeparator(m_testData->RangeLow()));
    result->addField(RESULT_RANGE_MAXIMUM, StripGroupingSeparator(m_testData->RangeMax()));
    result->addField(RESULT_RANGE_MINIMUM, StripGroupingSeparator(m_testData->RangeMin()));
    // Hands over the shown test's formula number before the unit, value and flag are read.
    m_resultData->SetResultInfo(m_testData->FormulaNum());
    result->addField(RESULT_UNITS, m_resultData->Units());
    result->addField(RESULT_VALUE, StripGroupingSeparator(m_resultData->Result()));
    result->addField(RESULT_ABNORMAL_FLAGS, m_resultData->Flag());
    result->addField(RESULT_INSTRUMENT, configuration()->SenderID());
    result->addField(RESULT_RECORD_KEY, QVariant(m_resultData->ResultID()));
    // F for a result never sent before (SendCount below 1), R for a resend.
    result->addField(RESULT_STATUS, m_resultData->SendCount() < 1 ? QStringLiteral("F") : QStringLiteral("R"));
    result->addField(RESULT_NATURE_OF_TESTING, QStringLiteral("N"));
    return result;
  });
}

QString ProcessResults::StripGroupingSeparator(const QString& text) const {
  // Removes the grouping mark only: "1,234.5" becomes "1234.5", and in European format "1.234,5"
  // becomes "1234,5".
  return QString(text).remove(m_decimalFormat == EUROPEAN_DECIMAL ? QLatin1Char('.') : QLatin1Char(','));
}

}  // namespace hostlink
