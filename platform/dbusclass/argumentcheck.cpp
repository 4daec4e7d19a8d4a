#include "platform/dbusclass/argumentcheck.h"

#include <QDBusError>

namespace platform::dbusclass {

namespace {
QString signatureText(const QString& signature) {
  return signature.isEmpty() ? QStringLiteral("no arguments") : QStringLiteral("(%1)").arg(signature);
}
}  // namespace

bool ArgumentCheck::takes(const QDBusConnection& bus, const QDBusMessage& call, const char* takes) {
  const QString expected = QString::fromLatin1(takes);
  if (call.signature() == expected) return true;
  // Answered here: the slot's own answer, which Qt would send after it, is not sent.
  call.setDelayedReply(true);
  if (call.isReplyRequired())
    bus.send(call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1 takes %2, not %3")
                                                                .arg(call.member(), signatureText(expected),
                                                                     signatureText(call.signature()))));
  return false;
}

}  // namespace platform::dbusclass
