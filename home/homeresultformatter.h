#pragma once
// What the home screen layer asks of result formatting for its result list: the display text of a
// finished result and the units of the result formatted last. HomeMain gets one from the maker when its
// new-data channel is set.
#include "platform/core/textserver.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace frontdesk {

class IHomeResultFormatter {
 public:
  virtual ~IHomeResultFormatter() = default;
  virtual void Init(const platform::TextServer& objTextServer) = 0;
  virtual QString FormatResult(int32_t lResultID, bool bDisplayQualOnly) = 0;
  virtual QString Units() const = 0;
};

class HomeResultFormatterMaker {
 public:
  using Maker = std::function<std::shared_ptr<IHomeResultFormatter>()>;
  static std::shared_ptr<IHomeResultFormatter> Create();
  static void Install(Maker make);
};

}  // namespace frontdesk
