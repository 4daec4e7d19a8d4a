/*
 * Routes the selection window's message and fatal-error signals to the shared message form and to
 * the fatal message. ShowMessage makes a form owned by the widget passed in. ConnectMessages wires
 * both signals on the window given.
 */
#include "programs/logviewer/viewermessages.h"

#include "programs/common/fatalmessage.h"
#include "programs/common/frmmessage.h"
#include "programs/logviewer/frmlogscope.h"

namespace logscope {

void ShowMessage(QWidget* owner, const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle,
                 int32_t lTimerInterval) {
  common::frmMessage form(owner);
  form.Display(sMessage, nButtons, nIcon, sTitle, true, lTimerInterval, common::OK);
}

void ConnectMessages(frmLogscope& window) {
  // The window is the connection's context object, so the connection ends with the window. The
  // lambda holds the window by reference and asks messageOwner() at each request, not once when
  // connecting.
  QObject::connect(&window, &frmLogscope::messageRequested, &window,
                   [&window](const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle,
                             int32_t lTimerInterval) {
                     ShowMessage(window.messageOwner(), sMessage, nButtons, nIcon, sTitle, lTimerInterval);
                   });
  QObject::connect(&window, &frmLogscope::fatalError, &window, [](const QString& sMessage) { common::FatalMessage(sMessage); });
}

}  // namespace logscope
