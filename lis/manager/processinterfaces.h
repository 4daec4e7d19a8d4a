#pragma once
// What the session manager asks of the order download and the result upload objects. Their
// database work (LIS test rows and samples from downloaded orders, upload records from finished
// results) lives in ProcessOrders and ProcessResults.
#include "platform/astm/recorddictionary.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace hostlink {

class LISMgrDAWrapper;

class IProcessOrders {
 public:
  virtual ~IProcessOrders() = default;
  virtual void Init(const std::shared_ptr<LISMgrDAWrapper>& objWrapper) = 0;
  // A message from the LIS begins with this header: a patient record of an earlier message no
  // longer stands for the orders that follow.
  virtual void BeginMessage(const platform::astm::RecordPtr& dctHeader) { (void)dctHeader; }
  // True when the patient record was accepted; raises on every rejection.
  virtual bool ValidatePatientData(const platform::astm::RecordPtr& dctPatient) = 0;
  // True when the order was stored; False without error when no patient is accepted.
  virtual bool ValidateOrderData(const platform::astm::RecordPtr& dctOrder) = 0;
  // Who hears what is worth a note but no failure: its number, source and what it is about.
  virtual void setNoteListener(std::function<void(int32_t, const QString&, const QString&)> listener) { (void)listener; }
};

class IProcessResults {
 public:
  virtual ~IProcessResults() = default;
  virtual void Init() = 0;
  // Selects the rows of the result ids (the keys); False when none exists.
  virtual bool RetrieveDataToSend(const platform::astm::RecordPtr& dctResultsToSend) = 0;
  // The message built from the selected rows.
  virtual platform::astm::RecordPtr BuildResultsData() = 0;
};

}  // namespace hostlink
