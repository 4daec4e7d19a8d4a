/*
 * Builds the exception for a refused layout: one "file:line:column: message" text serves both
 * what() and text(), and the four parts stay readable on their own.
 */
#include "platform/reporting/layouterror.h"

namespace reporting {

namespace {
QString joined(const QString& file, int line, int column, const QString& message) {
  return QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(message);
}
}  // namespace

LayoutError::LayoutError(QString file, int line, int column, QString message)
    : std::runtime_error(joined(file, line, column, message).toStdString()),
      m_file(std::move(file)),
      m_line(line),
      m_column(column),
      m_message(std::move(message)) {}

QString LayoutError::text() const { return joined(m_file, m_line, m_column, m_message); }

}  // namespace reporting
