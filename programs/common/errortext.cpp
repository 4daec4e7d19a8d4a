/*
 * Builds the error texts shown to people from an error's number and description; forPerson turns
 * the description into a sentence, while the other functions only join their parts.
 */
#include "programs/common/errortext.h"

#include "platform/core/error.h"

namespace common {

QString ErrorText::forPerson(const platform::Error& error) { return forPerson(error.number(), error.description()); }

QString ErrorText::forPerson(int32_t number, const QString& description) {
  QString text = description.trimmed();
  if (text.isEmpty()) text = QStringLiteral("An error without a description");
  // Only the first character is raised; an empty description has already been replaced, so text[0]
  // exists.
  text[0] = text[0].toUpper();
  if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('?')) && !text.endsWith(QLatin1Char('!')))
    text += QLatin1Char('.');
  // Number 0 adds nothing: forPerson(0, " disk full ") gives "Disk full.".
  if (number != 0) text += QStringLiteral(" (error %1)").arg(number);
  return text;
}

QString ErrorText::namingFile(const QString& message, const QString& path) {
  return QStringLiteral("%1 (%2)").arg(message.trimmed(), path);
}

QString ErrorText::descriptionThenNumber(int32_t number, const QString& description) {
  return description + QStringLiteral("\r\n") + QString::number(number);
}

QString ErrorText::sourceThenNumber(int32_t number, const QString& source, const QString& description) {
  return source + QStringLiteral("\r\n") + QString::number(number) + QStringLiteral(": ") + description;
}

}  // namespace common
