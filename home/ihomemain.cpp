#include "home/ihomemain.h"

#include "home/homemain.h"
#include "platform/core/error.h"

#include <QDebug>

namespace frontdesk {

bool IHomeMain::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  if (!m_home) return true;
  try {
    return m_home->routeNewDataEvent(lEventID, vData, m_bCarouselChanged);
  } catch (const platform::Error& e) {
    // Nowhere left to report it: the process log keeps it.
    qWarning().noquote() << QStringLiteral("HomeMain: an unreported failure of event %1: %2 %3 (%4)")
                                .arg(lEventID)
                                .arg(e.number())
                                .arg(e.description(), e.source());
    return false;
  } catch (const std::exception& e) {
    // Only a failure while reporting one gets here; the event was not handled whole either way.
    qWarning().noquote() << QStringLiteral("HomeMain: an unreported failure of event %1: %2").arg(lEventID).arg(QString::fromLocal8Bit(e.what()));
    return false;
  }
}

}  // namespace frontdesk
