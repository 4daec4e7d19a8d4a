#pragma once
// Links a new result to the LIS order it answers: on screen event 1 (a tube entered the incubator and
// its result row was made) the first open order of the result's accession number and test name gets
// the result's id; a patient's order only when the result's sample is of that patient (SamePatient). Orders are searched and written on a data object of its own, with the accession
// number and test name bound as values: a quote in either is data, and the rows the host's screen
// shows stay where they are.
//
// It never raises to the publisher or the host: every failure becomes an ErrorEvent (and the event is
// answered False).
#include "lis/screen/ilisscreenevents.h"
#include "platform/core/eventchannel.h"

#include <memory>

namespace platform {
class TextServer;
}

namespace hostpanel {

class LISScreenDAWrapper;
class LISScreenOrderedData;
class ResultLookup;

class LISScreenOrderMatch : public platform::ISubscriber {
 public:
  LISScreenOrderMatch();
  ~LISScreenOrderMatch() override;
  LISScreenOrderMatch(const LISScreenOrderMatch&) = delete;
  LISScreenOrderMatch& operator=(const LISScreenOrderMatch&) = delete;

  void setEventListener(ILISScreenEvents* listener) { m_listener = listener; }
  // objOrderedData is the host's order row on the shared wrapper; it is kept, never moved.
  void Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper,
            const std::shared_ptr<LISScreenOrderedData>& objOrderedData,
            const std::shared_ptr<const platform::TextServer>& objString);
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

 private:
  void linkResult(int32_t lResultID);

  std::unique_ptr<ResultLookup> m_lookup;
  std::unique_ptr<LISScreenOrderedData> m_objOwnOrder;
  std::shared_ptr<LISScreenDAWrapper> m_objDAWrapper;
  std::shared_ptr<LISScreenOrderedData> m_objOrderedData;
  ILISScreenEvents* m_listener = nullptr;
};

}  // namespace hostpanel
