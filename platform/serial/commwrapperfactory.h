#pragma once
#include "platform/core/eventchannel.h"
#include "platform/serial/commwrapper.h"

#include <memory>

namespace platform::serial {

class CommWrapperFactory {
 public:
  // lMode 0 serial port, 1 test files. The error channel, when given, hears the wrapper's
  // failures as error records too.
  std::shared_ptr<CommWrapper> CreateCommWrapper(int32_t lMode,
                                                 std::shared_ptr<IEventChannel> errorChannel = nullptr) const;
};

}  // namespace platform::serial
