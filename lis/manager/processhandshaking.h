#pragma once
// The header records of the LIS link: checks the header of every message from the LIS against the
// configured password and our own id, and builds the header of every message we send. Both read
// the configuration row anew first, so a changed password counts from the next message on.
//
// With diagnostics on every header is accepted, as the lab needs while it sets the link up; a
// header that would have been refused is then told to the mismatch listener (the manager logs it),
// so the acceptance is never silent. The password itself never goes into an error or a log.
#include "platform/astm/recorddictionary.h"

#include <QString>
#include <functional>
#include <memory>

namespace hostlink {

class ConfigurationData;
class LISMgrDAWrapper;

class ProcessHandshaking {
 public:
  // Makes the process's configuration object.
  ProcessHandshaking();
  // Releases it again.
  ~ProcessHandshaking();
  ProcessHandshaking(const ProcessHandshaking&) = delete;
  ProcessHandshaking& operator=(const ProcessHandshaking&) = delete;

  // True when the header is accepted; raises LIS_MGR_ERROR_HEADER_PASSWORD or
  // LIS_MGR_ERROR_HEADER_RECEIVER_ID otherwise.
  bool ValidateDataReceived(const platform::astm::RecordPtr& dctHeader);
  platform::astm::RecordPtr BuildHandshakingData();
  void Init(const std::shared_ptr<LISMgrDAWrapper>& objWrapper);

  // Told the number of the check a header failed while diagnostics let it through.
  void setMismatchListener(std::function<void(int32_t lNumber)> listener) { m_onMismatch = std::move(listener); }

 private:
  std::shared_ptr<LISMgrDAWrapper> m_wrapper;
  std::shared_ptr<ConfigurationData> m_configuration;
  platform::astm::RecordPtr m_lastHeader;
  std::function<void(int32_t)> m_onMismatch;
};

}  // namespace hostlink
