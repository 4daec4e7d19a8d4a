#pragma once
// Where the viewer's windows' messages end: each window signals a message (messageRequested) and an
// error that ends the program (fatalError); the program connects them here, to the shared message form
// (modal, so the window goes on once it is answered, and above the window that asked) and to the fatal
// message. Tests listen instead.
#include <QString>
#include <cstdint>

class QWidget;

namespace logscope {

class frmLogscope;

// Message text, button set, icon, title, time-out in ms, in the shared message form, modal; a child of
// `owner` (the window that asked) so that it stands above that window.
void ShowMessage(QWidget* owner, const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle,
                 int32_t lTimerInterval);

// Connects the selection window (which passes on the messages of the windows it opens) to the message
// form and the fatal message.
void ConnectMessages(frmLogscope& window);

}  // namespace logscope
