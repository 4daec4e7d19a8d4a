#include "platform/core/utilitytimer.h"

#include "platform/core/error.h"

#include <QtGlobal>
#include <exception>

namespace platform {

UtilityTimer::UtilityTimer(IUtilityTimerEvents* listener) : m_listener(listener) {
  m_timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { expire(); });
}

void UtilityTimer::setInterval(int32_t lMilliseconds) {
  if (lMilliseconds < 0) throw Error::runtime(RuntimeError::InvalidProcedureCall, QStringLiteral("UtilityTimer"));
  m_interval = lMilliseconds;
  restart();
}

void UtilityTimer::setEnabled(bool bEnabled) {
  m_enabled = bEnabled;
  restart();
}

void UtilityTimer::restart() {
  if (m_enabled && m_interval > 0)
    m_timer.start(m_interval);
  else
    m_timer.stop();
}

void UtilityTimer::expire() {
  // A handler that waits in a nested event loop must not be entered again by the next tick.
  if (m_inHandler || !m_listener) return;
  m_inHandler = true;
  try {
    m_listener->TimerExpired(m_userData);
  } catch (const Error& error) {
    // Nothing above the event loop could take the error; it must not vanish either.
    qCritical("UtilityTimer: handler failed with %d [%s] %s", error.number(), qUtf8Printable(error.source()),
              qUtf8Printable(error.description()));
  } catch (const std::exception& error) {
    qCritical("UtilityTimer: handler failed: %s", error.what());
  }
  m_inHandler = false;
}

}  // namespace platform
