/*
 * Formats and sends error events through the shared channel. publish, publishCaught and
 * publishForeign each build a source that starts with the class name, and all three end in
 * publishFull. publishFull throws when there is no channel or when the channel refuses the event.
 * The caught and foreign paths also count handling failures, and raise throws a library error for
 * the guards to catch.
 */
#include "results/errorpublisher.h"

#include "platform/core/foreignerror.h"
#include "platform/db/dberror.h"
#include "results/reckonererror.h"

namespace reckoner {

void ErrorPublisher::publish(int32_t number, const QString& source, const QString& additional) const {
  publishFull(number, m_className + QStringLiteral("|") + source, additional);
}

void ErrorPublisher::publishCaught(const QString& procedure, const platform::Error& error,
                                   const QString& additional) const {
  // Only engine failures and aborted transactions are counted; every other number is published
  // without counting.
  switch (error.number()) {
    // A row refused by the schema or gone meanwhile has its own answer in the road; these do not.
    case platform::db::DbError::Engine:
    case platform::db::DbError::TransactionAborted:
      ++m_handlingFailures;
      break;
    default:
      break;
  }
  publishFull(error.number(), platform::classFirstSource(m_className, procedure, error.source()), additional);
}

void ErrorPublisher::publishForeign(const QString& procedure, const std::exception& exception) const {
  const platform::Error error = platform::foreignError(exception);
  // Every foreign exception is counted, whatever number it becomes.
  ++m_handlingFailures;
  // Its number alone does not say what happened: the description goes with it.
  publishFull(error.number(), platform::classFirstSource(m_className, procedure, error.source()), error.description());
}

void ErrorPublisher::publishFull(int32_t number, const QString& fullSource, const QString& additional) const {
  // Throwing here, instead of returning, sends the failure of the report itself to the next
  // handler out.
  if (!m_channel)
    throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet,
                                   QStringLiteral("%1|ErrorChannel").arg(m_className));
  if (!platform::publishError(*m_channel, number, fullSource, additional))
    throw platform::Error(ReckonerError::ErrorEventRefused, QStringLiteral("%1|ErrorChannel").arg(m_className),
                          QStringLiteral("The error channel refused the error event"));
}

void ErrorPublisher::raise(int32_t number) {
  // The description is looked up from the number, so the trail starts with the library's name.
  throw platform::Error(number, QString::fromLatin1(ReckonerError::kLibrarySource),
                        platform::runtimeErrorDescription(number));
}

}  // namespace reckoner
