#pragma once
// A timer that raises TimerExpired with its user data every Interval milliseconds while it is enabled,
// on the thread that created it (that thread must run a Qt event loop). A handler that wants one event
// per arming sets Enabled to False first. Interval 0 keeps the timer silent even when enabled.
#include <QTimer>
#include <QVariant>
#include <cstdint>

namespace platform {

class IUtilityTimerEvents {
 public:
  virtual ~IUtilityTimerEvents() = default;
  // vUserData is the timer's own UserData: the handler sees what was stored, object references included.
  virtual void TimerExpired(QVariant& vUserData) = 0;
};

class UtilityTimer {
 public:
  explicit UtilityTimer(IUtilityTimerEvents* listener = nullptr);
  UtilityTimer(const UtilityTimer&) = delete;
  UtilityTimer& operator=(const UtilityTimer&) = delete;

  void setListener(IUtilityTimerEvents* listener) { m_listener = listener; }

  int32_t Interval() const { return m_interval; }
  // A negative interval raises Invalid procedure call (5). Changing it while enabled starts the count anew.
  void setInterval(int32_t lMilliseconds);

  bool Enabled() const { return m_enabled; }
  void setEnabled(bool bEnabled);

  const QVariant& UserData() const { return m_userData; }
  void setUserData(const QVariant& vUserData) { m_userData = vUserData; }

 private:
  void restart();
  void expire();
  IUtilityTimerEvents* m_listener;
  QTimer m_timer;
  int32_t m_interval = 0;
  bool m_enabled = false;
  bool m_inHandler = false;
  QVariant m_userData;
};

}  // namespace platform
