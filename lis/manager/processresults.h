#pragma once
// The upload side of the LIS manager. Given the ids of the results to send it selects their rows
// (each result with its sample, kit and LIS test row) and turns them into the nested records of one
// results message: patient records, each holding its order records, each order holding exactly one
// result record:
//
//   "P<n>" patient  { fields, "O<k>" order { fields, "R1" result { fields, RESULT_RECORD_KEY = Res_ID } } }
//
// One counter numbers the message: an order is keyed "O" and the count of orders before it, a
// patient "P" and the count after its last order ("P2" holding "O0" and "O1", then "P3" holding
// "O2"). The rows come sorted by sample and result, so all results of one sample go in one patient
// record, and each result goes once: a result linked to two LIS test rows is sent with the first
// of them (by LIS test row id), never twice.
//
// The object has its own data wrapper (its own connection), reads the qualitative-only settings
// and the decimal format once at Init, and the maker mode and sender id anew for every record.
// Nothing is written to the database. Ids reach SQL only as bound whole numbers.
#include "lis/manager/processinterfaces.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

namespace hostlink {

class LISMgrDAWrapper;
class ResultData;
class TestData;
class PatientSample;

class ProcessResults : public IProcessResults {
 public:
  // A wrapper given here is used in place of the one Init would open (tests).
  explicit ProcessResults(std::shared_ptr<LISMgrDAWrapper> wrapper = nullptr);
  ~ProcessResults() override;
  ProcessResults(const ProcessResults&) = delete;
  ProcessResults& operator=(const ProcessResults&) = delete;

  // Opens the three members and binds the row objects; needs the process's configuration object.
  void Init() override;
  // False, without a query, for an empty dictionary; else whether any of the ids has a row. A key
  // that is no whole number is refused with Type mismatch (13); more than 32,767 ids overflow (6).
  bool RetrieveDataToSend(const platform::astm::RecordPtr& dctResultsToSend) override;
  platform::astm::RecordPtr BuildResultsData() override;

 private:
  platform::astm::RecordPtr LoadPatientData();
  platform::astm::RecordPtr LoadOrderData();
  platform::astm::RecordPtr LoadResultData();
  QString StripGroupingSeparator(const QString& text) const;
  void showTestOfRow();

  std::shared_ptr<LISMgrDAWrapper> m_wrapper;
  std::unique_ptr<ResultData> m_resultData;
  std::unique_ptr<PatientSample> m_patientSample;
  std::unique_ptr<TestData> m_testData;
  uint8_t m_decimalFormat = 1;
  int32_t m_currentSampleId = 0;
  bool m_patientFound = false;
  platform::astm::RecordPtr m_message;
};

}  // namespace hostlink
