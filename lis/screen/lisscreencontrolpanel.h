#pragma once
// The LIS screen's three commands on the results the user picked (send results never sent, send
// again, clear from the LIS list), its two cached switches and the manager's in-session flag. Its
// Init makes the library's send queue, so it is initialised before the other LIS screen objects.
//
// While the queue holds ids and the LIS is active, a retry hands the queue to the manager every
// retry interval (when no session runs), so a result never waits for a later one to leave.
//
// The picked results are looked up by id on a data object of the panel's own: the grid's row and
// any edit pending on it stay as the host left them.
#include "lis/manager/ilismgrcommand.h"
#include "platform/core/utilitytimer.h"

#include <QVariantList>
#include <cstdint>
#include <memory>

namespace hostpanel {

class LISScreenDAWrapper;
class LISScreenResultData;
class LISScreenConfigData;
class ResultLookup;
class ResultQueueManager;

class LISScreenControlPanel : private platform::IUtilityTimerEvents {
 public:
  static constexpr int32_t kRetryIntervalMs = 30000;

  // Without a command object it takes the LIS manager's (the process's one).
  explicit LISScreenControlPanel(std::shared_ptr<hostlink::ILISMgrCommand> command = {});
  ~LISScreenControlPanel() override;
  LISScreenControlPanel(const LISScreenControlPanel&) = delete;
  LISScreenControlPanel& operator=(const LISScreenControlPanel&) = delete;

  // Each answers how many picked results it acted on; send and resend do nothing while a session runs.
  int16_t SendTaggedRecords(const QVariantList& colRecords);
  int16_t ReSendTaggedRecords(const QVariantList& colRecords);
  int16_t ClearSelectedRecords(const QVariantList& colRecords);

  // Read from the configuration row at the first get, then kept; a set changes only this object.
  void setHideSent(bool bEnable) { m_bHideSent = bEnable; }
  bool HideSent();
  void setLISActive(bool bEnable) { m_bLISActive = bEnable; }
  bool LISActive();

  void Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper,
            const std::shared_ptr<LISScreenResultData>& objResultData,
            const std::shared_ptr<LISScreenConfigData>& objConfigData);
  bool LISInSessionFlag() const;

  // Writes the bookings of acknowledged results that failed before, then offers the queue again when
  // it holds ids, the LIS is active and no session runs; answers whether it was handed to the manager.
  // Never raises.
  bool RetrySend();
  void setRetryInterval(int32_t lMilliseconds);
  int32_t RetryInterval() const { return m_retryTimer.Interval(); }
  const std::shared_ptr<hostlink::ILISMgrCommand>& command() const { return m_objLISCommand; }

 private:
  int16_t send(const QVariantList& colRecords, bool resend, const char* procedure);
  void TimerExpired(QVariant& vUserData) override;
  void requireInit() const;

  std::shared_ptr<hostlink::ILISMgrCommand> m_objLISCommand;
  std::shared_ptr<LISScreenConfigData> m_objConfigData;
  std::shared_ptr<LISScreenResultData> m_objResultData;
  std::shared_ptr<LISScreenDAWrapper> m_objDAWrapper;
  std::unique_ptr<ResultLookup> m_lookup;
  std::shared_ptr<ResultQueueManager> m_queue;
  bool m_bHideSent = false;
  bool m_bLISActive = false;
  bool m_bHideSentRead = false;
  bool m_bLISActiveRead = false;
  platform::UtilityTimer m_retryTimer;
};

}  // namespace hostpanel
