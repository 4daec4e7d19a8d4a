/*
 * Helpers every collaborator shares: the error source text, name tables sized by column position,
 * criterion texts that are empty for an empty or zero value, and the one sample-cup counter of the
 * process.
 */
#include "collaborators/worklist/collaboratorglobals.h"

#include "platform/db/sqlquote.h"

namespace collaborators {

namespace {
// All calls come on the host's thread, one at a time, so the counter takes no lock.
int16_t g_lastSampleCup = 0;
}  // namespace

const QString& CollaboratorGlobals::librarySource() {
  // Built once, on the first call, and returned by reference after that.
  static const QString source = QStringLiteral("Collaborators");
  return source;
}

PropNameArray CollaboratorGlobals::emptyPropNameArray() {
  PropNameArray table;
  // 0 to 127 inclusive gives 128 slots.
  for (int slot = COLLAB_PROPNAME_FIRST_ROW; slot <= COLLAB_PROPNAME_LAST_ROW; ++slot) table.append(QString());
  return table;
}

platform::Error CollaboratorGlobals::objectNotSet() {
  return platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, librarySource());
}

PropNameArray CollaboratorGlobals::propNameArray(std::initializer_list<std::pair<int, const char*>> named, int slotCount) {
  PropNameArray table;
  for (int slot = 0; slot < slotCount; ++slot) table.append(QString());
  // Each position must be below slotCount. A later pair at the same position replaces an earlier
  // one.
  for (const auto& [position, property] : named) table[position] = QString::fromLatin1(property);
  return table;
}

QString CollaboratorGlobals::textCriterion(const QString& column, const QString& value) {
  // An empty value adds no criterion, so callers can append the result without checking.
  if (value.isEmpty()) return {};
  return QStringLiteral(" AND (") + column + QStringLiteral(" = ") + platform::db::SqlQuote::text(value) +
         QStringLiteral(")");
}

QString CollaboratorGlobals::numberCriterion(const QString& column, int32_t value) {
  // 0 means no filter; for example, 5 on "Cup" gives " AND (Cup = 5)".
  if (value == 0) return {};
  return QStringLiteral(" AND (") + column + QStringLiteral(" = ") + QString::number(value) + QStringLiteral(")");
}

int16_t CollaboratorGlobals::lastSampleCup() { return g_lastSampleCup; }

// Stores the value as given, with no range check; a negative value is kept as it is.
void CollaboratorGlobals::setLastSampleCup(int16_t nSampleCup) { g_lastSampleCup = nSampleCup; }

void CollaboratorGlobals::resetSampleCupCounter() { g_lastSampleCup = 0; }

}  // namespace collaborators
