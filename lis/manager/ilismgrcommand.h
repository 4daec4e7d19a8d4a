#pragma once
// The one interface through which the host and the LIS screen reach the LIS manager. They learn
// what happened only from the LIS events published on the channel given to StartLIS.
#include "platform/astm/recorddictionary.h"
#include "platform/core/eventchannel.h"

#include <QString>
#include <memory>

namespace hostlink {

class ILISMgrCommand {
 public:
  virtual ~ILISMgrCommand() = default;
  // dctResultsToSend: keys are the Res_ID values to upload.
  virtual void SendResults(const platform::astm::RecordPtr& dctResultsToSend) { (void)dctResultsToSend; }
  virtual void SendQuery(const QString& sAccessionNum) { (void)sAccessionNum; }
  virtual void StartLIS(const std::shared_ptr<platform::IEventChannel>& objEventChannel) { (void)objEventChannel; }
  virtual void ShutdownLIS() {}
  virtual void SetLogMode() {}
  virtual bool InSessionFlag() const { return false; }
  // Test hook: hands dctData to a record handler of the manager ("H", "P", "O", "T") or switches
  // the wrapper to its test files ("B") and back ("E"). Only in test builds or in test mode.
  virtual void TESTReceiveLISData(const QString& sType, const platform::astm::RecordPtr& dctData) {
    (void)sType;
    (void)dctData;
  }
};

}  // namespace hostlink
