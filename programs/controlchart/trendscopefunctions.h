#pragma once
// The routines every window of the QC graph program ends in: publishing an error, the message box,
// the character-set step and the language read at start.
//
// The program runs in a process of its own, so an event channel made here has no subscriber of the
// host's: PublishError subscribes the program's own error sink (by default a row of the event log,
// written through the data layer, and a time-stamped line on standard error) to the channel it makes
// before it publishes event 9. Tests put their own sink in place.
#include "platform/core/error.h"
#include "platform/core/eventchannel.h"

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace trendscope {

inline constexpr const char* kFunctionsOwner = "TrendscopeFunction";

// enButtonStyle of DisplayMessage.
enum enumButtonStyle : int32_t { STYLE_OK = 0, STYLE_YES_NO = 1 };

// The user language (enumLanguage); 0 until LoadLanguage has run.
int32_t ProgramLanguage();
void setProgramLanguage(int32_t language);

// Publishes one error event (number, source trail, additional text). A failure of the sink itself is
// not raised into the window's event handler: it goes to the application event log instead.
void PublishError(int32_t number, const QString& source, const QString& additional);

// Shows the message modally with OK (style 0) or Yes and No (style 1) under the caption, `ThisForm`
// disabled meanwhile; answers 0 for OK or Yes, 1 for No.
int32_t DisplayMessage(const QString& sMessage, int32_t enButtonStyle, QWidget* ThisForm, const QString& sCaption);

// The character-set step of every window's load, for the program's language.
void SetFormCharset(QWidget& form);

// Reads the language of the graph data into ProgramLanguage. Errors reach the caller.
void LoadLanguage();

// Where published errors go; an empty function restores the event log.
using ErrorSink = std::function<void(const platform::ErrorEventData&)>;
void setErrorSink(ErrorSink sink);
// Answers messages in place of the message box (tests); an empty function restores the box.
using MessageHook = std::function<int32_t(const QString& message, int32_t style, const QString& caption)>;
void setMessageHook(MessageHook hook);

// Publishes an error that reached a window's event handler: the trail "|window::handler" added, its
// description kept as the event's additional text, so that the event log row says what failed.
void publishCaught(platform::Error& error, const char* window, const char* handler);

// Catches what a window's event handler raised and publishes it (publishCaught).
template <typename Body>
void publishing(const char* window, const char* handler, Body&& body) {
  try {
    body();
  } catch (platform::Error& error) {
    publishCaught(error, window, handler);
  }
}

}  // namespace trendscope
