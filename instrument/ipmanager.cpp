/*
 * Stores the channels and the wrapper in the process-wide state and runs the link test. The test
 * sends "Y" up to linkAttempts times, each time waiting for any text containing "Y". InitIPComm
 * publishes a failed test; AnswersLinkTest leaves it to the caller.
 */
#include "instrument/ipmanager.h"

#include "instrument/answerwait.h"
#include "instrument/iperror.h"
#include "instrument/singletons.h"

namespace instrument {

void IPManager::setErrorChannel(std::shared_ptr<platform::IEventChannel> channel) {
  Singletons::setErrorChannel(std::move(channel));
}

void IPManager::setNewDataChannel(std::shared_ptr<platform::IEventChannel> NewDataEventChannel) {
  Singletons::setNewDataChannel(std::move(NewDataEventChannel));
}

void IPManager::setCommWrapper(std::shared_ptr<platform::serial::CommWrapper> wrapper) {
  Singletons::setCommWrapper(std::move(wrapper));
}

bool IPManager::linkAnswered() {
  const auto wrapper = Singletons::commWrapper();
  // Text that was waiting before the test is not an answer to it.
  wrapper->ReceivedText();
  const IPTimings timings = Singletons::timings();
  // With the defaults this is three attempts of 350 ms each, about 1.05 s before a silent analyser
  // answers false.
  for (int attempt = 0; attempt < timings.linkAttempts; ++attempt) {
    wrapper->SendText(QStringLiteral("Y"));
    const auto answer = AnswerWait::forText(*wrapper, timings.linkAnswerWait,
                                            [](const QString& text) { return text.contains(QLatin1Char('Y')); });
    if (answer) return true;
  }
  return false;
}

bool IPManager::InitIPComm() {
  try {
    if (linkAnswered()) return true;
    Singletons::PublishError(IPError::LinkTestFailed, QStringLiteral("IPManager"), QString());
    return false;
  } catch (const platform::Error& e) {
    Singletons::publishCaught(e, QStringLiteral("|IPManager"));
    return false;
  }
}

bool IPManager::AnswersLinkTest() {
  try {
    return linkAnswered();
  } catch (const platform::Error& e) {
    // A line that fails while it is asked is the wrapper's failure, published as InitIPComm's are.
    Singletons::publishCaught(e, QStringLiteral("|IPManager"));
    return false;
  }
}

void IPManager::DestroyGlobals() { Singletons::releaseAll(); }

}  // namespace instrument
