/*
 * Turns the patient and order records of an LIS message into LIS test rows and sample rows.
 * BeginMessage resets the patient state and marks the highest LISTests id before the message. Each
 * patient record then chooses the sample kind from the prefix of its last name, and each order
 * record is stored through SaveDataReceived. That step asks StoredOrders to tell copies,
 * cancellations, priority changes and orders of another patient apart, and asks m_repeats to skip
 * whatever an earlier copy of the same message already settled. Notes that are not failures go to
 * the note listener, and failures raise through the trail.
 */
#include "lis/manager/spacedtrail.h"
#include "lis/manager/processorders.h"

#include "database/datamembers.h"
#include "database/istrongbox.h"
#include "globals/varenluxglobals.h"
#include "lis/manager/adjustorsample.h"
#include "lis/manager/controlsample.h"
#include "lis/manager/findadjustor.h"
#include "lis/manager/findcontrol.h"
#include "lis/manager/lisdata.h"
#include "lis/manager/lismgrdawrapper.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/patientsample.h"
#include "lis/manager/singletons.h"
#include "lis/manager/storedorders.h"
#include "lis/manager/utility.h"
#include "lis/manager/verifiersample.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/oledate.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"

#include <QDate>
#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>

namespace hostlink {

using namespace platform::astm;
using platform::VariantConvert;

namespace {

template <typename Call>
auto withTrail(const char* procedure, Call&& call) {
  return withSpacedTrail(QStringLiteral("ProcessOrders"), procedure, std::forward<Call>(call));
}

// The value is stored as SampleType on the LIS test row and chooses which sample table receives
// the row.
enum SampleKind : int16_t { kPatient = 1, kControl = 2, kAdjustor = 3, kVerifier = 4 };

// Positions of a QC code are counted from 1; a part reaching past the end is cut short or empty.
QString codePart(const QString& code, int first, int last) { return code.mid(first - 1, last - first + 1).trimmed(); }

// A parse that gives infinity or NaN counts as no number, the same as text that does not parse.
std::optional<double> numeric(const QString& text) {
  const auto value = VariantConvert::parseNumber(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A part of an "~A" code as the 16-bit number the adjustor tables hold.
int16_t adjustorNumber(const QString& part) {
  const auto value = numeric(part);
  // The bounds keep only values that round into int16. Example: 32767.4 passes and rounds to
  // 32767, while 32767.5 is refused.
  if (!value || *value < std::numeric_limits<int16_t>::min() - 0.5 || *value >= std::numeric_limits<int16_t>::max() + 0.5)
    raiseNumber(LIS_MGR_ERROR_ADJUSTOR_NOT_NUMERIC);
  return VariantConvert::roundToInteger(*value);
}

// Birth dates as the LIS writes them (YYYYMMDD, with a time after it or not), or as YYYY-MM-DD or
// M/D/YYYY; anything else is no date and gives day 0.
double birthDateOf(const QString& text) {
  QDate date;
  // True only for non-empty text made entirely of digits.
  bool digits = !text.isEmpty();
  for (const QChar c : text) digits = digits && c.isDigit();
  // Example: "19800131120000" is read from "19800131" as 31 Jan 1980. An all-digit text shorter
  // than 8, such as "1980", has no '-' or '/', so it gives day 0.
  if (digits && text.size() >= 8) {
    date = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
  } else if (text.contains(QLatin1Char('-'))) {
    // Only the first ten characters are read, so "1980-01-31T10:00" still gives the date.
    date = QDate::fromString(text.left(10), Qt::ISODate);
  } else if (text.contains(QLatin1Char('/'))) {
    date = QDate::fromString(text, QStringLiteral("M/d/yyyy"));
  }
  // A form that matches but names no real day, such as "19801345", gives 0 as well.
  return date.isValid() ? platform::OleDate::fromDate(date) : 0.0;
}

}  // namespace

ProcessOrders::ProcessOrders()
    : m_lisData(std::make_unique<LISData>()),
      m_patientSample(std::make_unique<PatientSample>()),
      m_adjustorSample(std::make_unique<AdjustorSample>()),
      m_controlSample(std::make_unique<ControlSample>()),
      m_verifierSample(std::make_unique<VerifierSample>()),
      m_findAdjustor(std::make_unique<FindAdjustor>()),
      m_findControl(std::make_unique<FindControl>()) {}

// Each record object drops its bindings before it is destroyed.
ProcessOrders::~ProcessOrders() {
  m_lisData->DestroyBindingCollection();
  m_patientSample->DestroyBindingCollection();
  m_adjustorSample->DestroyBindingCollection();
  m_controlSample->DestroyBindingCollection();
  m_verifierSample->DestroyBindingCollection();
  m_findAdjustor->DestroyBindingCollection();
  m_findControl->DestroyBindingCollection();
}

void ProcessOrders::Init(const std::shared_ptr<LISMgrDAWrapper>& objWrapper) {
  withTrail("Init", [&] {
    m_wrapper = objWrapper;
    // Opened on no row (no key is 0) so that the row objects can bind: a download only adds rows and
    // fetches the adjustor or control it names, so nothing of what is stored is read at start.
    const std::pair<strongbox::enumDataMembers, const char*> members[] = {
        {strongbox::LIS_TESTS, "LISTst_ID = 0"},       {strongbox::PS_AND_SAMPLES, "Sam_ID = 0"},
        {strongbox::AS_AND_SAMPLES, "Sam_ID = 0"},     {strongbox::CLS_AND_SAMPLES, "Sam_ID = 0"},
        {strongbox::VS_AND_SAMPLES, "Sam_ID = 0"},     {strongbox::TESTS_KITS_ADJUSTORS, "Adj_ID = 0"},
        {strongbox::CONTROLS_DATA, "Ctl_ID = 0"}};
    for (const auto& [member, noRow] : members) m_wrapper->CreateDataMember(member, QString::fromLatin1(noRow));
    const auto& strongbox = m_wrapper->Strongbox();
    m_lisData->Init(strongbox);
    m_patientSample->Init(strongbox);
    m_adjustorSample->Init(strongbox);
    m_controlSample->Init(strongbox);
    m_verifierSample->Init(strongbox);
    m_findAdjustor->Init(strongbox);
    m_findControl->Init(strongbox);
  });
}

// Starts every message with no accepted patient and no patient record, so orders that come before
// this message's first patient record are refused.
void ProcessOrders::BeginMessage(const RecordPtr& dctHeader) {
  withTrail("BeginMessage", [&] {
    NewPatient();
    m_patientInMessage = false;
    m_repeats.beginMessage(dctHeader);
    // The highest LIS test id before the message; COALESCE makes it 0 on an empty table. The value
    // is handed to copyOf in SaveDataReceived.
    m_lastRowBeforeMessage = m_wrapper->Strongbox()
                                 ->GetDBConnection()
                                 ->scalar(QStringLiteral("SELECT COALESCE(MAX(LISTst_ID), 0) FROM LISTests"))
                                 .toLongLong();
  });
}

bool ProcessOrders::ValidatePatientData(const RecordPtr& dctPatient) {
  return withTrail("ValidatePatientData", [&] {
    // The previous patient's acceptance is cleared first. If a step below raises, this record
    // stays unaccepted while m_patientInMessage is true, and ValidateOrderData then returns false
    // for each of its orders without raising again.
    NewPatient();
    m_patientInMessage = true;
    m_repeats.beginPatient(dctPatient);
    m_patientID = FindDictionaryItem(PATIENT_PRACTICE_ID, dctPatient);
    if (m_patientID.isEmpty()) {
      // Refused with its first order, which names the accession the lab looks for.
      m_nameWithoutId = FindDictionaryItem(PATIENT_NAME, dctPatient);
      // Accepted as a record, but m_patientAccepted stays false. Each order under it therefore
      // raises LIS_MGR_ERROR_PATIENT_ID_EMPTY, naming its accession.
      m_patientWithoutId = true;
      return true;
    }
    // Refused whole: cut to fit, it could name another patient.
    if (m_patientID.size() > kMaxIdLength) raiseNumber(LIS_MGR_ERROR_PATIENT_ID_TOO_LONG);
    m_userField1 = FindDictionaryItem(PATIENT_SPECIAL_ONE, dctPatient);
    const QString name = FindDictionaryItem(PATIENT_NAME, dctPatient);
    // Split at the first comma. Example: "Doe,Jane" gives "Doe" and "Jane", "Doe" gives an empty
    // first name, and "Doe,Jane,X" gives "Jane,X".
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    m_lastName = comma < 0 ? name : name.left(comma);
    m_firstName = comma < 0 ? QString() : name.mid(comma + 1);
    // QC records carry their code in the last name. The prefix is compared case-sensitively, so
    // "~a" is read as a patient. The adjustor and control steps raise when their row is not found,
    // which leaves the record unaccepted.
    const QString kind = m_lastName.left(2);
    if (kind == QLatin1String("~A")) {
      m_sampleKind = kAdjustor;
      ProcessAdjustorSample();
    } else if (kind == QLatin1String("~C")) {
      m_sampleKind = kControl;
      ProcessControlSample();
    } else if (kind == QLatin1String("~V")) {
      m_sampleKind = kVerifier;
      ProcessVerifierSample();
    } else {
      m_sampleKind = kPatient;
      ProcessPatientSample(dctPatient);
    }
    // The first order of this record settles its sample.
    m_patientAccepted = true;
    m_sampleStored = false;
    return true;
  });
}

bool ProcessOrders::ValidateOrderData(const RecordPtr& dctOrder) {
  return withTrail("ValidateOrderData", [&] {
    if (!m_patientAccepted) {
      // Under a rejected patient record every order goes unstored; the rejection was reported.
      if (m_patientInMessage && !m_patientWithoutId) return false;
      // No patient id, or no patient record in this message (a patient of an earlier one does not stand
      // for it): refused, naming the order and the name the LIS gave.
      const QString accession = FindDictionaryItem(ORDER_ACCESSION_NUMBER, dctOrder);
      throw platform::Error(
          LIS_MGR_ERROR_PATIENT_ID_EMPTY, QString(),
          QStringLiteral("accession %1, test %2: %3; not stored")
              .arg(accession.isEmpty() ? QStringLiteral("(none)") : accession, FindDictionaryItem(ORDER_TEST_ID, dctOrder),
                   !m_patientInMessage       ? QStringLiteral("no patient record before it in its message")
                   : m_nameWithoutId.isEmpty() ? QStringLiteral("its patient record has no patient id and no name")
                                               : QStringLiteral("its patient record (name %1) has no patient id").arg(m_nameWithoutId)));
    }
    // Only the order fields are cleared; the patient fields stand for every order under the same
    // record.
    NewOrder();
    m_repeats.beginOrder(dctOrder);
    // A QC record's accession is its whole code, so all its orders share one accession.
    m_accessionNum = m_sampleKind == kPatient ? FindDictionaryItem(ORDER_ACCESSION_NUMBER, dctOrder) : m_lastName;
    // The length limit is the same one applied to the patient id.
    if (m_accessionNum.isEmpty()) raiseNumber(LIS_MGR_ERROR_SPECIMEN_ID_EMPTY);
    if (m_accessionNum.size() > kMaxIdLength) raiseNumber(LIS_MGR_ERROR_SPECIMEN_ID_TOO_LONG);
    // The order's test id replaces any test name that ProcessAdjustorSample took from the code,
    // which served only the lookup.
    m_testName = FindDictionaryItem(ORDER_TEST_ID, dctOrder);
    m_priority = FindDictionaryItem(ORDER_PRIORITY, dctOrder);
    m_orderDate = FindDictionaryItem(ORDER_REQUESTED_DATETIME, dctOrder);
    m_collectTime = FindDictionaryItem(ORDER_COLLECTION_DATETIME, dctOrder);
    m_physician = FindDictionaryItem(ORDER_PHYSICIAN, dctOrder);
    m_userField2 = FindDictionaryItem(ORDER_USER_ONE, dctOrder);
    m_actionCode = FindDictionaryItem(ORDER_ACTION_CODE, dctOrder);
    SaveDataReceived();
    return true;
  });
}

// The checks run in a fixed order: already settled by a copy, cancellation, the order row, then
// the sample.
void ProcessOrders::SaveDataReceived() {
  withTrail("SaveDataReceived", [&] {
    // Settled by an earlier copy of this message without a row: nothing to do again, but a sample it
    // took off is not this patient record's sample any more.
    if (m_repeats.orderSettledBefore()) {
      if (m_repeats.sampleTakenOffBefore()) {
        m_repeats.nextSample();
        m_sampleStored = false;
      }
      return;
    }
    // An action code of "C", in either case, cancels. Any other code, or none, is read as a new
    // order. The cancellation is marked settled, so a copy of this message does not cancel again.
    if (m_actionCode.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
      CancelOrder();
      m_repeats.orderSettled();
      return;
    }
    bool sentAgain = false;
    // When an earlier copy of this message stored the order, only the sample step runs.
    if (!m_repeats.orderStoredBefore()) {
      StoredOrders stored(m_wrapper->Strongbox()->GetDBConnection());
      const OrderKey key = orderKey();
      // A non-empty name means the accession is stored under another patient. The order is only
      // noted and settled, and no row is added.
      if (const QString other = stored.otherPatient(key); !other.isEmpty()) {
        // Neither a copy nor a second sample of the accession: a person decides whose it is.
        note(LIS_MGR_NOTE_ORDER_OTHER_PATIENT,
             QStringLiteral("%1: sent for patient %2 (%3,%4), stored for patient %5; not stored")
                 .arg(orderText(), m_patientID, m_lastName, m_firstName, other));
        m_repeats.orderSettled();
        return;
      }
      const StoredOrders::Copy copy = stored.copyOf(key, m_lastRowBeforeMessage);
      if (copy == StoredOrders::Copy::Answered) {
        // Its result has ended: a new sample would measure it a second time. A re-run the lab asks for
        // comes with a new requested time.
        note(LIS_MGR_NOTE_ANSWERED_ORDER_SENT_AGAIN, orderText());
        m_repeats.orderSettled();
        return;
      }
      // True for any kind of copy, including one earlier in this same message; none of them adds a
      // row.
      sentAgain = copy != StoredOrders::Copy::None;
      if (copy == StoredOrders::Copy::InThisMessage) {
        note(LIS_MGR_NOTE_ORDER_TWICE_IN_MESSAGE, orderText());
      } else if (sentAgain) {
        // The LIS may send an open order again to change its priority (routine to stat): that is taken.
        if (const QString before = m_priority.isEmpty() ? QString() : stored.takePriority(key, m_priority);
            !before.isEmpty())
          note(LIS_MGR_NOTE_ORDER_PRIORITY_TAKEN,
               QStringLiteral("%1: priority %2 taken in place of %3")
                   .arg(orderText(), m_priority, before));
        else
          note(LIS_MGR_NOTE_ORDER_SENT_AGAIN,
               QStringLiteral("accession %1, test %2, patient %3").arg(m_accessionNum, m_testName, m_patientID));
      } else {
        // Only an order that is not a copy adds a LIS test row.
        storeOrderRow();
      }
      // Marked as stored even when it was only noted, so a later copy of this message goes
      // straight to the sample step.
      m_repeats.orderStored();
    }
    // Once this record's sample is settled, its further orders add no sample.
    if (m_sampleStored) return;
    if (!m_repeats.sampleStoredBefore()) {
      // A copy of an order has its sample from the first copy (a QC code names no one sample: that of
      // its first copy is taken on trust). A patient's sample still waiting takes the patient record's
      // new orders; one under way (its tube in the analyser) keeps what it runs, so a new test makes a
      // sample of its own.
      const std::optional<int> open =
          m_sampleKind == kPatient ? StoredOrders(m_wrapper->Strongbox()->GetDBConnection()).openSampleStatus(orderKey())
                                   : std::nullopt;
      // A copy keeps the sample of its first copy. m_sampleStored stays false here, so the
      // record's next order goes through this check again.
      if (sentAgain && (m_sampleKind != kPatient || open)) return;
      // A new order whose patient sample is still pending joins that sample without a new row. An
      // open sample in any other status falls through, and a new sample is made.
      if (!sentAgain && open && *open == globals::STATUS_PENDING) {
        m_repeats.sampleStored();
        m_sampleStored = true;
        return;
      }
      switch (m_sampleKind) {
        case kPatient: SavePatientSample(); break;
        case kControl: SaveControlSample(); break;
        case kAdjustor: SaveAdjustorSample(); break;
        case kVerifier: SaveVerifierSample(); break;
        default: break;
      }
      m_repeats.sampleStored();
    }
    m_sampleStored = true;
  });
}

void ProcessOrders::CancelOrder() {
  withTrail("CancelOrder", [&] {
    const StoredOrders::Cancelled done = StoredOrders(m_wrapper->Strongbox()->GetDBConnection()).cancel(orderKey());
    // Set when the order's sample can no longer be taken off; the note is built from that sample's
    // facts.
    if (done.tooLate) {
      const StoredOrders::Cancelled::Sample& sample = *done.tooLate;
      QStringList facts;
      // Example: cup 5, under way, 3 results, 1 acknowledged gives "cup 5, under way on the
      // analyser, 3 result(s)" and "1 of its 3 results went to the LIS with accession …, the
      // others will still be sent".
      if (sample.cup != 0) facts << QStringLiteral("cup %1").arg(sample.cup);
      if (sample.status >= globals::STATUS_FINISHED)
        facts << QStringLiteral("finished");
      else if (sample.status != globals::STATUS_PENDING)
        facts << QStringLiteral("under way on the analyser");
      if (sample.results > 0) facts << QStringLiteral("%1 result(s)").arg(sample.results);
      // The LIS may hold its results already: said as they are, gone or still to go.
      QString results;
      if (sample.acknowledged == 0)
        results = QStringLiteral("its results will still be sent with accession %1").arg(m_accessionNum);
      else if (sample.acknowledged >= sample.results)
        results = QStringLiteral("its results went to the LIS with accession %1").arg(m_accessionNum);
      else
        results = QStringLiteral("%1 of its %2 results went to the LIS with accession %3, the others will still be sent")
                      .arg(sample.acknowledged)
                      .arg(sample.results)
                      .arg(m_accessionNum);
      note(LIS_MGR_NOTE_CANCELLED_TOO_LATE,
           QStringLiteral("%1: the cancellation came too late (its sample: %2); nothing changed, %3")
               .arg(orderText(), facts.join(QStringLiteral(", ")), results));
      return;
    }
    // No open order matched the key.
    if (done.orders == 0) {
      note(LIS_MGR_NOTE_CANCELLED_ORDER_UNKNOWN, orderText() + QStringLiteral(": no open order; nothing changed"));
      return;
    }
    QString what = orderText() + QStringLiteral(": taken off the worklist");
    if (done.samples > 0) {
      what += QStringLiteral(", with its waiting sample, which had no other order");
      // A further order of the patient record makes its sample again.
      m_repeats.sampleTakenOff();
      m_sampleStored = false;
    }
    note(LIS_MGR_NOTE_ORDER_CANCELLED, what);
  });
}

// The patient id, names, sample kind and requested time are all part of the key, so the same
// accession and test for another patient, or with a new requested time, is another order.
OrderKey ProcessOrders::orderKey() const {
  return {m_accessionNum, m_testName, m_sampleKind, m_patientID, m_lastName, m_firstName, m_orderDate};
}

// An empty requested time is written "(none)".
QString ProcessOrders::orderText() const {
  return QStringLiteral("accession %1, test %2, patient %3, requested %4")
      .arg(m_accessionNum, m_testName, m_patientID, m_orderDate.isEmpty() ? QStringLiteral("(none)") : m_orderDate);
}

// Every note names SaveDataReceived as its procedure, whichever step made it. Without a listener
// the note is dropped.
void ProcessOrders::note(int32_t number, const QString& about) {
  if (m_onNote) m_onNote(number, QStringLiteral(" | ProcessOrders::SaveDataReceived"), about);
}

// One transaction per row. Any exception from adding, filling or updating rolls the row back and
// is raised again.
template <typename Fill>
void ProcessOrders::storeRow(strongbox::enumDataMembers member, Fill&& fill) {
  const auto& strongbox = m_wrapper->Strongbox();
  strongbox->BeginTrans();
  try {
    m_wrapper->AddNew(member);
    fill();
    m_wrapper->Update(member);
    strongbox->CommitTrans();
  } catch (...) {
    rollBack(member);
    throw;
  }
}

// Stores the raw sex and birth-date texts from the LIS; QC rows store both empty.
void ProcessOrders::storeOrderRow() {
  storeRow(strongbox::LIS_TESTS, [&] {
    const bool qc = m_sampleKind != kPatient;
    m_lisData->setPatientID(m_patientID);
    m_lisData->setAccNum(m_accessionNum);
    m_lisData->setLastName(m_lastName);
    m_lisData->setFirstName(m_firstName);
    m_lisData->setSex(qc ? QString() : m_sexText);
    m_lisData->setDOB(qc ? QString() : m_birthDateText);
    m_lisData->setTestName(m_testName);
    m_lisData->setPhysician(m_physician);
    m_lisData->setOrderDate(m_orderDate);
    m_lisData->setCollectTime(m_collectTime);
    m_lisData->setPriority(m_priority);
    m_lisData->setUserField1(m_userField1);
    m_lisData->setUserField2(m_userField2);
    m_lisData->setSampleType(m_sampleKind);
  });
}

// Each step swallows its own error so the other still runs, and the exception that storeRow raises
// again is the original one.
void ProcessOrders::rollBack(strongbox::enumDataMembers member) {
  const auto& strongbox = m_wrapper->Strongbox();
  // The new row must not be saved by a later move; then nothing of it stays.
  try {
    strongbox->CancelUpdate(member);
  } catch (const platform::Error&) {
  }
  try {
    strongbox->RollbackTrans();
  } catch (const platform::Error&) {
  }
}

// Also clears the order fields through NewOrder.
void ProcessOrders::NewPatient() {
  withTrail("NewPatient", [&] {
    m_patientAccepted = false;
    m_patientWithoutId = false;
    m_nameWithoutId.clear();
    m_sampleStored = false;
    m_sampleKind = 0;
    m_patientID.clear();
    m_lastName.clear();
    m_firstName.clear();
    m_sexText.clear();
    m_birthDateText.clear();
    m_userField1.clear();
    m_sexCode = 0;
    m_birthDate = 0.0;
    m_adjustorID = 0;
    m_controlID = 0;
    m_controlLevelNum = 0;
    m_verifierLot.clear();
    m_verifierLevel.clear();
    m_lowRange.clear();
    m_highRange.clear();
    NewOrder();
  });
}

void ProcessOrders::NewOrder() {
  withTrail("NewOrder", [&] {
    m_accessionNum.clear();
    m_testName.clear();
    m_priority.clear();
    m_orderDate.clear();
    m_collectTime.clear();
    m_physician.clear();
    m_userField2.clear();
    m_actionCode.clear();
  });
}

// --- the sample of a patient record -----------------------------------------------------------

void ProcessOrders::ProcessPatientSample(const RecordPtr& dctPatient) {
  // The raw birth-date text goes to the LIS test row and the parsed day count to the sample row.
  // Only an exact "F" or "M" sets the sex; anything else is 0.
  withTrail("ProcessPatientSample", [&] {
    m_birthDateText = FindDictionaryItem(PATIENT_BIRTHDATE, dctPatient);
    m_birthDate = birthDateOf(m_birthDateText);
    m_sexText = FindDictionaryItem(PATIENT_SEX, dctPatient);
    m_sexCode = m_sexText == QLatin1String("F") ? 2 : m_sexText == QLatin1String("M") ? 1 : 0;
  });
}

// Code layout: positions 3 to 8 test, 9 to 11 kit lot, 12 to 14 adjustor lot, last character
// level. A non-numeric part raises LIS_MGR_ERROR_ADJUSTOR_NOT_NUMERIC before the lookup.
void ProcessOrders::ProcessAdjustorSample() {
  withTrail("ProcessAdjustorSample", [&] {
    const QString& code = m_lastName;
    m_testName = codePart(code, 3, 8);
    const int16_t kitLot = adjustorNumber(codePart(code, 9, 11));
    const int16_t adjustorLot = adjustorNumber(codePart(code, 12, 14));
    const int16_t level = adjustorNumber(code.right(1).trimmed());
    const bool found = m_wrapper->Fetch(
        strongbox::TESTS_KITS_ADJUSTORS, QStringLiteral("Tests_Name = ? and Kits_LotNum = ? and Adj_LotNum = ? and Adj_Level = ?"),
        {m_testName, int(kitLot), int(adjustorLot), int(level)});
    if (!found) raiseNumber(LIS_MGR_ERROR_ADJUSTOR_NOT_FOUND);
    // The id is read from m_findAdjustor after the fetch has found a row.
    m_adjustorID = m_findAdjustor->AdjustorsID();
  });
}

// Code layout: positions 3 to 8 name, 9 to 11 lot, 18 level; positions 12 to 17 are not read. Only
// an active control matches.
void ProcessOrders::ProcessControlSample() {
  withTrail("ProcessControlSample", [&] {
    const QString& code = m_lastName;
    const QString name = codePart(code, 3, 8);
    const QString lot = codePart(code, 9, 11);
    const auto level = numeric(codePart(code, 18, 18));
    if (!level) raiseNumber(LIS_MGR_ERROR_CONTROL_LEVEL_NOT_NUMERIC);
    m_controlLevelNum = VariantConvert::roundToLong(*level);
    const bool found = m_wrapper->Fetch(strongbox::CONTROLS_DATA,
                                        QStringLiteral("Ctl_Name = ? and Ctl_LotNum = ? AND Ctl_Active = TRUE"), {name, lot});
    if (!found) raiseNumber(LIS_MGR_ERROR_CONTROL_NOT_FOUND);
    m_controlID = m_findControl->ControlsID();
  });
}

// Code layout: positions 9 to 11 lot, 12 level, 13 to 16 low range, 17 to 20 high range. No lookup
// is made, and a non-numeric range becomes "0" rather than failing, so this step does not raise.
void ProcessOrders::ProcessVerifierSample() {
  withTrail("ProcessVerifierSample", [&] {
    const QString& code = m_lastName;
    m_verifierLot = codePart(code, 9, 11);
    m_verifierLevel = codePart(code, 12, 12);
    m_lowRange = codePart(code, 13, 16);
    if (!numeric(m_lowRange)) m_lowRange = QStringLiteral("0");
    m_highRange = codePart(code, 17, 20);
    if (!numeric(m_highRange)) m_highRange = QStringLiteral("0");
  });
}

// After the store, MoveLast puts the member on the new row, so linkKey reads the id of the row
// just saved. That id is then recorded as the last created sample id.
template <typename Fill, typename LinkKey>
void ProcessOrders::saveSample(strongbox::enumDataMembers member, Fill&& fill, LinkKey&& linkKey) {
  storeRow(member, fill);
  // A saved row joins the member's rows at their end.
  m_wrapper->MoveLast(member);
  Singletons::setLastCreatedSampleId(linkKey());
}

void ProcessOrders::SavePatientSample() {
  withTrail("SavePatientSample", [&] {
    saveSample(
        strongbox::PS_AND_SAMPLES,
        [&] {
          PatientSample& s = *m_patientSample;
          s.setAccNum(m_accessionNum);
          // 1 marks the sample as made from an LIS order.
          s.setCreatedBy(1);
          s.setDOB(m_birthDate);
          s.setFirstName(m_firstName);
          s.setLastName(m_lastName);
          s.setPatientID(m_patientID);
          s.setPhysician(m_physician);
          s.setSex(m_sexCode);
        },
        [&] { return m_patientSample->PatientSampleID(); });
  });
}

void ProcessOrders::SaveAdjustorSample() {
  withTrail("SaveAdjustorSample", [&] {
    saveSample(
        strongbox::AS_AND_SAMPLES,
        [&] {
          m_adjustorSample->setAccNum(m_accessionNum);
          m_adjustorSample->setAdjustorsID(m_adjustorID);
          m_adjustorSample->setCreatedBy(1);
        },
        [&] { return m_adjustorSample->AdjustorSampleID(); });
  });
}

void ProcessOrders::SaveControlSample() {
  withTrail("SaveControlSample", [&] {
    saveSample(
        strongbox::CLS_AND_SAMPLES,
        [&] {
          m_controlSample->setAccNum(m_accessionNum);
          m_controlSample->setControlsID(m_controlID);
          m_controlSample->setCreatedBy(1);
          m_controlSample->setLevelNum(m_controlLevelNum);
        },
        [&] { return m_controlSample->ControlSampleID(); });
  });
}

void ProcessOrders::SaveVerifierSample() {
  withTrail("SaveVerifierSample", [&] {
    saveSample(
        strongbox::VS_AND_SAMPLES,
        [&] {
          VerifierSample& s = *m_verifierSample;
          s.setAccNum(m_accessionNum);
          s.setCreatedBy(1);
          s.setVerifierHighRange(numeric(m_highRange).value_or(0.0));
          // The character's code, not the digit's value: "1" is stored as 49.
          s.setVerifierLevel(m_verifierLevel.isEmpty() ? uint8_t(0) : VariantConvert::roundToByte(m_verifierLevel.at(0).unicode()));
          s.setVerifierLotNum(m_verifierLot);
          s.setVerifierLowRange(numeric(m_lowRange).value_or(0.0));
        },
        [&] { return m_verifierSample->VerifierSampleID(); });
  });
}

}  // namespace hostlink
