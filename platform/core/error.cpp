/*
 * Builds Error values and the texts they carry. Each change to the number's source rebuilds the
 * cached what() string, so code that sees only std::exception still gets number, source and
 * description together. Runtime numbers get their descriptions from one switch, and the trail
 * helpers build source pieces in three styles, plus a class-first form.
 */
#include "platform/core/error.h"

namespace platform {

Error::Error(int32_t number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description)) {
  // what() hands out a pointer into m_what, so it must be rebuilt after construction and after
  // every source change. For example, number 5 with source "Dictionary" gives "5 [Dictionary]
  // Invalid procedure call or argument".
  refreshWhat();
}

Error Error::runtime(int32_t number, const QString& source) {
  return Error(number, source, runtimeErrorDescription(number));
}

// Returns *this so a catch block can append its place and rethrow in one expression.
Error& Error::addTrail(const QString& className, const QString& procedure) {
  m_source += trailEntry(className, procedure);
  refreshWhat();
  return *this;
}

Error& Error::addDatabaseTrail(const QString& className, const QString& procedure, const QString& dbDescription) {
  m_source += databaseTrailEntry(className, procedure, dbDescription);
  refreshWhat();
  return *this;
}

Error& Error::addSpacedTrail(const QString& className, const QString& procedure) {
  m_source += spacedTrailEntry(className, procedure);
  refreshWhat();
  return *this;
}

void Error::setSource(const QString& source) {
  m_source = source;
  refreshWhat();
}

void Error::refreshWhat() {
  // The two-argument arg fills %2 and %3 in one pass, so a percent sign inside the source or
  // description is not itself replaced.
  m_what = QStringLiteral("%1 [%2] %3").arg(m_number).arg(m_source, m_description).toStdString();
}

QString runtimeErrorDescription(int32_t number) {
  switch (number) {
    case RuntimeError::InvalidProcedureCall: return QStringLiteral("Invalid procedure call or argument");
    case RuntimeError::Overflow: return QStringLiteral("Overflow");
    case RuntimeError::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case RuntimeError::DivisionByZero: return QStringLiteral("Division by zero");
    case RuntimeError::TypeMismatch: return QStringLiteral("Type mismatch");
    case RuntimeError::ObjectVariableNotSet: return QStringLiteral("Object variable or With block variable not set");
    case RuntimeError::InvalidUseOfNull: return QStringLiteral("Invalid use of Null");
    case RuntimeError::ItemNotFound: return QStringLiteral("Data value named not found");
    case RuntimeError::ActionNotSupported: return QStringLiteral("Object doesn't support this action");
    case RuntimeError::KeyAlreadyAssociated:
      return QStringLiteral("This key is already associated with an element of this collection");
    // Any number not listed here, object errors among them, gets this generic text.
    default: return QStringLiteral("Application-defined or object-defined error");
  }
}

QString trailEntry(const QString& className, const QString& procedure) {
  return QStringLiteral("|") + className + QStringLiteral("::") + procedure;
}

QString databaseTrailEntry(const QString& className, const QString& procedure, const QString& dbDescription) {
  // For example, class "Store", procedure "Load" and description "timeout" give
  // "|Store::Load(ADOError)-timeout".
  return trailEntry(className, procedure) + QStringLiteral("(ADOError)-") + dbDescription;
}

QString spacedTrailEntry(const QString& className, const QString& procedure) {
  return QStringLiteral(" | ") + className + QStringLiteral("::") + procedure;
}

// Unlike the trail entries, the class comes first, with bars in place of "::".
QString classFirstSource(const QString& className, const QString& procedure, const QString& innerSource) {
  return className + QStringLiteral("|") + procedure + QStringLiteral("|") + innerSource;
}

}  // namespace platform
