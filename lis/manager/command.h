#pragma once
// The LIS manager's command object. It lives on the LIS manager's thread (see factory.h): every
// member runs there, its two one-shot timers fire there 250 ms after SendResults or SendQuery, and
// the session they start runs there, so a slow LIS line never holds up a client.
//
// Failures are published as LIS events while a session is started (StartLIS to ShutdownLIS) and
// raised to the caller outside it.
#include "lis/manager/ilismgrcommand.h"
#include "lis/manager/processinterfaces.h"
#include "platform/astm/astmsingletons.h"
#include "platform/core/utilitytimer.h"
#include "platform/serial/commwrapper.h"

#include <functional>
#include <memory>

namespace hostlink {

class Manager;
class ConfigurationData;

class Command : public ILISMgrCommand {
 public:
  // Makes the order and result objects of each new session.
  struct Parts {
    std::function<std::unique_ptr<IProcessOrders>()> orders;
    std::function<std::unique_ptr<IProcessResults>()> results;
    // The LIS line's device for this process, named by the caller (the host's command line); empty:
    // the settings' line (Paths/LIS_SERIAL_DEVICE, else the configured port number).
    QString device;
  };
  static constexpr int32_t kTimerIntervalMs = 250;

  explicit Command(Parts parts);
  ~Command() override;

  void SendResults(const platform::astm::RecordPtr& dctResultsToSend) override;
  void SendQuery(const QString& sAccessionNum) override;
  void StartLIS(const std::shared_ptr<platform::IEventChannel>& objEventChannel) override;
  void ShutdownLIS() override;
  void SetLogMode() override;
  bool InSessionFlag() const override;
  void TESTReceiveLISData(const QString& sType, const platform::astm::RecordPtr& dctData) override;

  // From any thread, before ShutdownLIS is carried to the manager's thread: the ASTM call that
  // thread may be blocked in (a busy or silent LIS) ends at once as cancelled, so the shutdown is
  // not held up; what the LIS did not acknowledge stays unbooked. The next StartLIS allows calls again.
  void cancelLineCalls();

  bool sessionStarted() const { return m_manager != nullptr; }
  const std::shared_ptr<platform::serial::CommWrapper>& commWrapper() const { return m_wrapper; }

 private:
  class TimerHandler : public platform::IUtilityTimerEvents {
   public:
    explicit TimerHandler(std::function<void(QVariant&)> handle) : m_handle(std::move(handle)) {}
    void TimerExpired(QVariant& vUserData) override { m_handle(vUserData); }

   private:
    std::function<void(QVariant&)> m_handle;
  };
  void resultsTimerExpired(QVariant& vUserData);
  void queryTimerExpired(QVariant& vUserData);
  // What both timer handlers do when their work fails or ends.
  template <typename Work>
  void timerWork(platform::UtilityTimer& timer, const char* procedure, bool queryError, Work&& work);
  template <typename Body>
  void member(const char* procedure, bool queryError, Body&& body);
  void arm(platform::UtilityTimer& timer, const QVariant& userData, bool queryError, const char* procedure);
  std::shared_ptr<ConfigurationData> configuration() const;

  Parts m_parts;
  platform::astm::ASTMSingletons m_singletons;
  TimerHandler m_resultsHandler;
  TimerHandler m_queryHandler;
  platform::UtilityTimer m_objResultsTimer;
  platform::UtilityTimer m_objQueryTimer;
  std::unique_ptr<Manager> m_manager;
  std::shared_ptr<platform::serial::CommWrapper> m_wrapper;
};

}  // namespace hostlink
