#pragma once
// How the viewer's windows show a message and end on an error: the shared message form (modal) and
// the fatal message by default; tests put recorders in their place.
#include <QString>
#include <cstdint>
#include <functional>

namespace logscope {

struct ViewerHooks {
  // Message text, button set, icon, title, time-out in ms; answers the button.
  std::function<int32_t(const QString&, int32_t, int32_t, const QString&, int32_t)> message;
  std::function<void(const QString&)> fatal;

  // The defaults for every hook left empty.
  static ViewerHooks withDefaults(ViewerHooks hooks);
};

}  // namespace logscope
