#pragma once
// Sends finished results to the LIS without a user's action. Subscribed to the home screen layer's
// screen events 2 (result complete) and 3 (sample complete): a result whose sample type has its
// autosend switch on and that passes the autosend rules (or any result in the maker's mode) gets its
// send tag set, joins the send queue, and the whole queue goes to the LIS manager when the LIS is
// active and no session runs. Results of a repeated test wait for their sample to complete; then the
// repeat-test majority picks the one result of the series that goes.
//
// It never raises to the publisher or the host: every failure becomes an ErrorEvent and the event is
// answered False.
#include "lis/manager/ilismgrcommand.h"
#include "lis/screen/ilisscreenevents.h"
#include "platform/core/eventchannel.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace hostpanel {

class LISScreenDAWrapper;
class LISScreenConfigData;
class LISScreenControlPanel;
class LISScreenTestData;
class LISScreenSendTagOnly;
class LISScreenRepetitiveTests;

class LISScreenAutoSend : public platform::ISubscriber {
 public:
  // A repeat series: result id and its flag, in the order read.
  using RepeatSeries = std::vector<std::pair<int32_t, int32_t>>;

  // Without a command object it takes the LIS manager's (the process's one).
  explicit LISScreenAutoSend(std::shared_ptr<hostlink::ILISMgrCommand> command = {});
  ~LISScreenAutoSend() override;
  LISScreenAutoSend(const LISScreenAutoSend&) = delete;
  LISScreenAutoSend& operator=(const LISScreenAutoSend&) = delete;

  void setEventListener(ILISScreenEvents* listener) { m_listener = listener; }
  // After the control panel's Init (which makes the send queue); member 83 must be open on the
  // wrapper's data object with objTestData bound to it.
  void Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper,
            const std::shared_ptr<LISScreenConfigData>& objConfigData,
            const std::shared_ptr<LISScreenControlPanel>& objControlPanel,
            const std::shared_ptr<LISScreenTestData>& objTestData);
  void Destruct();
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

  // At start, after Init: a finished result that a stopped host never handed to automatic sending (its
  // screen event 2 was still waiting in memory) is handled now as that event would have handled it:
  // never sent, not tagged and not cleared, its type's switch on and the autosend rules passed, it is
  // tagged and queued; a repeat series of a finished sample is decided as its event 3 would have.
  // Answers how many results were tagged. Failures are reported like those of the events.
  int QueueUnsentResults();

  // The result of the series to send, 0 for none: flag 1 wins when it reaches the repeat count, else
  // flag 0 when it does; a series longer than the repeat count plus one is not decided.
  static int32_t MajorityQualitativeResultID(const RepeatSeries& series, int16_t repeatCount);

 private:
  // Answers whether the result was tagged and queued.
  bool ProcessAutosend(int32_t lResultID, bool skipHold);
  bool AutosendOK();
  // The autosend switch of a sample type.
  bool autosendOn(int32_t sampleType);
  void ProcessRepetitiveTests(int32_t lSampleID);
  void readSeries(RepeatSeries& series, int16_t& repeatCount);
  void MarkOtherResultsAsSent(const RepeatSeries& series, int32_t chosen);
  void raiseError(int32_t number, const QString& source);

  std::shared_ptr<hostlink::ILISMgrCommand> m_objLISCommand;
  std::shared_ptr<LISScreenConfigData> m_objConfigData;
  std::shared_ptr<LISScreenDAWrapper> m_objDAWrapper;
  std::shared_ptr<LISScreenControlPanel> m_objControlPanel;
  std::unique_ptr<LISScreenSendTagOnly> m_objSendTagOnly;
  std::unique_ptr<LISScreenRepetitiveTests> m_objRepetitiveTests;
  ILISScreenEvents* m_listener = nullptr;
};

}  // namespace hostpanel
