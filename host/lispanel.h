#pragma once
// The host's LIS screen, headless: beside the LIS manager it sets up the LIS screen layer in the
// documented order (data wrapper and the members the screen's rows bind to, the rows, the control
// panel with its send queue, automatic sending, order matching), subscribes the LIS event subscriber
// to the LIS channel and automatic sending and order matching to the home screen layer's screen
// channel, and says what the layer reports (errors also go to the event log). Finished results then
// go to the LIS on their own and are booked when the LIS acknowledged them.
#include "host/eventlogbook.h"
#include "lis/screen/ilisscreenevents.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/screen/lisscreenastmevents.h"
#include "lis/screen/lisscreenautosend.h"
#include "lis/screen/lisscreenordermatch.h"
#include "platform/core/eventchannel.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace hostpanel {
class LISScreenDAWrapper;
class LISScreenConfigData;
class LISScreenResultData;
class LISScreenTestData;
class LISScreenPatientData;
class LISScreenControlData;
class LISScreenOrderedData;
class LISScreenControlPanel;
}  // namespace hostpanel

namespace host {

class LisPanel : public hostpanel::ILISScreenEvents {
 public:
  LisPanel(EventLogBook logBook, std::function<void(const QString&)> print);
  ~LisPanel() override;
  LisPanel(const LisPanel&) = delete;
  LisPanel& operator=(const LisPanel&) = delete;

  // Sets the layer up on the LIS manager's command object and channel; false (said why) on failure.
  // Results still tagged from an earlier run are queued again and go with the first retry; the first
  // slice of the finished results an earlier run left unjudged is judged.
  bool start(const std::shared_ptr<hostlink::ILISMgrCommand>& command, platform::IEventChannel& lisChannel,
             int32_t retryIntervalMs);
  // The next slice of what an earlier run left unjudged, between the analyser's messages; says when
  // the catch-up is done.
  void catchUp();
  // Screen events 1 (order matching), 2, 3 and 15 (automatic sending) of the home screen layer.
  void subscribe(platform::IEventChannel& screenChannel);
  // Handles events until the send queue is empty and no upload is awaited, or the time is up;
  // answers how many results are still queued. Once `stopAsked` answers true, the time left is at most
  // `afterStopMs`.
  int drain(int timeoutMs, const std::function<bool()>& stopAsked = {}, int afterStopMs = 0);
  int queued() const;
  // Unsubscribes and tears the layer down in the documented order.
  void stop();
  bool running() const { return m_panel != nullptr; }

  // Appends `note` to the lines of the errors numbered `lNumber` (the LIS line of "LIS unavailable").
  void explain(int32_t lNumber, const QString& note) { m_logBook.explain(lNumber, note); }

  void ErrorEvent(int32_t lErrNo, const QString& sErrSrc, const QString& sAddlString) override;

 private:
  // A slice of the start's catch-up: enough to keep the LIS busy, short enough that the analyser's
  // next message and a stop wait no longer than this.
  static constexpr int kCatchUpSliceResults = 1000;
  static constexpr int kCatchUpSliceMs = 50;
  // Queued results at which the catch-up waits for the LIS.
  static constexpr int kCatchUpQueueLimit = 2000;

  void say(const QString& text);
  // The next slice of the catch-up, unless the send queue is at its bound.
  hostpanel::LISScreenAutoSend::CatchUpProgress nextSlice();
  // What the catch-up did, in words.
  static QString judgedBefore(const hostpanel::LISScreenAutoSend::CatchUpProgress& progress, const QString& when);

  EventLogBook m_logBook;
  std::function<void(const QString&)> m_print;
  std::shared_ptr<hostpanel::LISScreenDAWrapper> m_wrapper;
  std::shared_ptr<hostpanel::LISScreenConfigData> m_config;
  std::shared_ptr<hostpanel::LISScreenResultData> m_results;
  std::shared_ptr<hostpanel::LISScreenTestData> m_test;
  std::shared_ptr<hostpanel::LISScreenPatientData> m_patient;
  std::shared_ptr<hostpanel::LISScreenControlData> m_control;
  std::shared_ptr<hostpanel::LISScreenOrderedData> m_orders;
  std::shared_ptr<hostpanel::LISScreenControlPanel> m_panel;
  std::unique_ptr<hostpanel::LISScreenAutoSend> m_autosend;
  std::unique_ptr<hostpanel::LISScreenOrderMatch> m_orderMatch;
  std::unique_ptr<hostpanel::LISScreenASTMEvents> m_astmEvents;
  platform::IEventChannel* m_lisChannel = nullptr;
  platform::IEventChannel* m_screenChannel = nullptr;
  QList<std::pair<int32_t, int32_t>> m_lisCookies;     // event id, cookie
  QList<std::pair<int32_t, int32_t>> m_screenCookies;
  // What the start's catch-up judged, tagged and held so far.
  hostpanel::LISScreenAutoSend::CatchUpProgress m_caughtUp;
};

}  // namespace host
