#pragma once
// The order download: checks each patient record the LIS sends and the order records that follow
// it, writes one LISTests row per stored order, and makes the patient record's one sample (patient,
// control, adjustor or verifier, by the QC code in the name field) with its first stored order.
//
// States: no patient accepted (after construction and after a rejected patient record or a new
// message); patient accepted, sample not yet stored; patient accepted, sample stored. Each stored
// order is one transaction, the sample another.
//
// Everything that came from the LIS reaches SQL as a bound value. A patient record stands only for
// the orders of its own message: an order without a patient record before it in its message is
// refused and reported, never stored under an earlier message's patient. A message the LIS sends
// again whole stores nothing twice (RepeatedMessageGuard).
//
// Nor does a download the LIS sends again in a new message (after its restart, or a restore of its
// own database), nor an order twice in one message (StoredOrders says what counts as the same): a copy
// of an order still open is not stored again and makes no sample; a copy of an order whose result has
// ended is not stored and makes no sample either, so nothing is measured twice (a re-run the lab asks
// for carries a new requested time). A patient's new orders join the sample of their accession and
// patient that is still waiting to be run rather than making a second one, so a new test of that
// accession is added to it.
//
// An order naming another patient than the one stored for its accession (another id, or the same id
// with another name) is held: not stored, no sample, both patients named to the note listener, so that
// a person decides whose the accession is (SamePatient is the one comparison of a patient). An open
// order sent again with another priority takes it. An order record with action code C is a
// cancellation, never an order: it takes the stored open order off the worklist, and with it the
// waiting sample it leaves without an open order, so that a further order of the patient record makes
// its sample again; a cancellation of no stored order changes nothing. One that meets a sample of its
// order in the lab's hands (given a cup, under way, or measured) comes too late and changes nothing,
// so the sample's results are linked and sent with its accession. The note listener hears each of these.
#include "database/datamembers.h"
#include "lis/manager/processinterfaces.h"
#include "lis/manager/repeatedmessageguard.h"
#include "lis/manager/storedorders.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace hostlink {

class LISMgrDAWrapper;
class LISData;
class PatientSample;
class AdjustorSample;
class ControlSample;
class VerifierSample;
class FindAdjustor;
class FindControl;

class ProcessOrders : public IProcessOrders {
 public:
  // Longest patient id and accession number that a sample and its rows can carry.
  static constexpr int kMaxIdLength = 20;

  ProcessOrders();
  ~ProcessOrders() override;
  ProcessOrders(const ProcessOrders&) = delete;
  ProcessOrders& operator=(const ProcessOrders&) = delete;

  // True when the record was accepted; raises LIS_MGR_ERROR_PATIENT_ID_TOO_LONG or what the QC code's
  // steps raise. A record without a patient id is refused with its first order (which it lets come, so
  // that the refusal names the accession): True, and no order under it is stored.
  bool ValidatePatientData(const platform::astm::RecordPtr& dctPatient) override;
  // True when the order was stored (or had been stored from an earlier copy of its message);
  // False, without error, under a patient record that was rejected; raises
  // LIS_MGR_ERROR_PATIENT_ID_EMPTY for an order with no patient record in its message or under one
  // without a patient id (its description names the accession, the test and the name), and
  // LIS_MGR_ERROR_SPECIMEN_ID_EMPTY or _TOO_LONG.
  bool ValidateOrderData(const platform::astm::RecordPtr& dctOrder) override;
  // Stores the current order as a LISTests row and, while the patient record has none, its sample.
  void SaveDataReceived();
  // Hears the LIS_MGR_NOTE_... numbers of orders not stored as sent: the number, the source and which order.
  void setNoteListener(std::function<void(int32_t, const QString&, const QString&)> listener) override {
    m_onNote = std::move(listener);
  }
  // Opens the members the download writes and binds the records to them.
  void Init(const std::shared_ptr<LISMgrDAWrapper>& objWrapper) override;
  void BeginMessage(const platform::astm::RecordPtr& dctHeader) override;

 private:
  void ProcessPatientSample(const platform::astm::RecordPtr& dctPatient);
  void ProcessVerifierSample();
  void ProcessAdjustorSample();
  void ProcessControlSample();
  void NewPatient();
  void NewOrder();
  void SavePatientSample();
  void SaveAdjustorSample();
  void SaveControlSample();
  void SaveVerifierSample();
  // The shared steps of the four Save...Sample: one transaction, then the new link row's key.
  template <typename Fill, typename LinkKey>
  void saveSample(strongbox::enumDataMembers enDataMember, Fill&& fill, LinkKey&& linkKey);
  // Adds one row to the member in a transaction of its own, filled by `fill`; a failure leaves nothing.
  template <typename Fill>
  void storeRow(strongbox::enumDataMembers enDataMember, Fill&& fill);
  void storeOrderRow();
  // The current order record is a cancellation: its open order goes.
  void CancelOrder();
  OrderKey orderKey() const;
  // The current order for a note: accession, test, patient and requested time.
  QString orderText() const;
  void note(int32_t number, const QString& about);
  void rollBack(strongbox::enumDataMembers enDataMember);

  std::shared_ptr<LISMgrDAWrapper> m_wrapper;
  std::unique_ptr<LISData> m_lisData;
  std::unique_ptr<PatientSample> m_patientSample;
  std::unique_ptr<AdjustorSample> m_adjustorSample;
  std::unique_ptr<ControlSample> m_controlSample;
  std::unique_ptr<VerifierSample> m_verifierSample;
  std::unique_ptr<FindAdjustor> m_findAdjustor;
  std::unique_ptr<FindControl> m_findControl;
  RepeatedMessageGuard m_repeats;
  std::function<void(int32_t, const QString&, const QString&)> m_onNote;
  // The last order row stored before the current message began: the rows after it are this message's.
  qint64 m_lastRowBeforeMessage = std::numeric_limits<qint64>::max();

  // Patient state.
  bool m_patientAccepted = false;
  bool m_sampleStored = false;
  bool m_patientInMessage = false;  // a patient record came in the current message
  bool m_patientWithoutId = false;  // the current patient record has no patient id: its orders are refused
  QString m_nameWithoutId;          // and the name it gave
  int16_t m_sampleKind = 0;         // enumSampleType: 1 patient, 2 control, 3 adjustor, 4 verifier
  QString m_patientID;
  QString m_lastName;  // the QC code for the QC kinds
  QString m_firstName;
  QString m_sexText;
  QString m_birthDateText;
  QString m_userField1;
  int16_t m_sexCode = 0;
  double m_birthDate = 0.0;
  int32_t m_adjustorID = 0;
  int32_t m_controlID = 0;
  int32_t m_controlLevelNum = 0;
  QString m_verifierLot;
  QString m_verifierLevel;
  QString m_lowRange;
  QString m_highRange;
  // Order state.
  QString m_accessionNum;
  QString m_testName;
  QString m_priority;
  QString m_orderDate;
  QString m_collectTime;
  QString m_physician;
  QString m_userField2;
  QString m_actionCode;  // C: a cancellation
};

}  // namespace hostlink
