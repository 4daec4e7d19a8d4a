/*
 * Fills each empty hook with the program's default and keeps any hook already set. The default
 * message is a modal shared message form that answers the button pressed. The default fatal hook
 * shows the fatal message.
 */
#include "programs/logviewer/viewerhooks.h"

#include "programs/common/fatalmessage.h"
#include "programs/common/frmmessage.h"

namespace logscope {

ViewerHooks ViewerHooks::withDefaults(ViewerHooks hooks) {
  if (!hooks.message)
    hooks.message = [](const QString& text, int32_t buttons, int32_t icon, const QString& title, int32_t timeout) {
      common::frmMessage form;
      return form.Display(text, buttons, icon, title, true, timeout, common::OK);
    };
  if (!hooks.fatal) hooks.fatal = [](const QString& text) { common::FatalMessage(text); };
  return hooks;
}

}  // namespace logscope
