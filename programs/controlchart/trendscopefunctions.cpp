#include "programs/controlchart/trendscopefunctions.h"

#include "programs/controlchart/frmmessage.h"

#include "programs/common/languagecharset.h"
#include "programs/common/logevent.h"
#include "programs/common/programstart.h"

#include "platform/core/applicationeventlog.h"

#include <QTextStream>
#include <QWidget>

namespace trendscope {

namespace {

int32_t g_language = 0;
ErrorSink g_sink;
MessageHook g_messageHook;

// Severity of the event log rows the program writes: an error.
constexpr int16_t kErrorSeverity = 2;

void writeToEventLog(const platform::ErrorEventData& record) {
  QTextStream err(stderr);
  err << common::timeStamp() << "  error " << record.Number << " (0x"
      << QString::number(static_cast<uint32_t>(record.Number), 16).toUpper() << "): " << record.Source;
  if (!record.AdditionalString.isEmpty()) err << ": " << record.AdditionalString;
  err << Qt::endl;
  common::LogEvent(record.Number, kErrorSeverity, record.Source, record.AdditionalString);
}

// The program's own subscriber of the channel it publishes on.
class ErrorSubscriber : public platform::ISubscriber {
 public:
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override {
    if (lEventID != platform::kErrorEventId || !vData.canConvert<platform::ErrorEventData>()) return false;
    const auto record = vData.value<platform::ErrorEventData>();
    if (g_sink)
      g_sink(record);
    else
      writeToEventLog(record);
    return true;
  }
};

}  // namespace

int32_t ProgramLanguage() { return g_language; }
void setProgramLanguage(int32_t language) { g_language = language; }
void setErrorSink(ErrorSink sink) { g_sink = std::move(sink); }
void setMessageHook(MessageHook hook) { g_messageHook = std::move(hook); }

void PublishError(int32_t number, const QString& source, const QString& additional) {
  try {
    std::shared_ptr<platform::IEventChannel> channel = platform::EventChannelFactory::CreateEventChannel();
    ErrorSubscriber subscriber;
    const int32_t cookie = channel->Subscribe(&subscriber, platform::kErrorEventId);
    platform::publishError(*channel, number, source, additional);
    channel->Unsubscribe(platform::kErrorEventId, cookie);
  } catch (const platform::Error& failure) {
    // Nothing in a window catches this: the error and why it could not be logged go to the system log.
    platform::ApplicationEventLog::LogEvent(
        platform::ApplicationEventLog::Type::Error,
        QStringLiteral("QC graph: error %1 (%2) could not be written to the event log: %3 (%4)")
            .arg(number)
            .arg(source, failure.description(), failure.source() + platform::trailEntry(QString::fromLatin1(kFunctionsOwner), QStringLiteral("Error_Handler"))));
  }
}

void publishCaught(platform::Error& error, const char* window, const char* handler) {
  error.addTrail(QString::fromLatin1(window), QString::fromLatin1(handler));
  PublishError(error.number(), error.source(), error.description());
}

int32_t DisplayMessage(const QString& sMessage, int32_t enButtonStyle, QWidget* ThisForm, const QString& sCaption) {
  try {
    if (g_messageHook) return g_messageHook(sMessage, enButtonStyle, sCaption);
    // The program's own message window: it grows with the message, so a long point comment still
    // shows and its question is still asked.
    // Not a child of the caller: a child window would be disabled with it.
    frmMessage message;
    try {
      message.DisplayMessage(sMessage, enButtonStyle, ThisForm, sCaption);
    } catch (...) {
      if (ThisForm) ThisForm->setEnabled(true);
      throw;
    }
    return message.Response();
  } catch (platform::Error& error) {
    error.addTrail(QString::fromLatin1(kFunctionsOwner), QStringLiteral("DisplayMessage"));
    throw;
  }
}

void SetFormCharset(QWidget& form) { common::ApplyLanguageCharset(form, g_language); }


}  // namespace trendscope
