#include "collaborators/worklist/collaboratorglobals.h"

namespace collaborators {

namespace {
// All calls come on the host's thread, one at a time, so the counter takes no lock.
int16_t g_lastSampleCup = 0;
}  // namespace

const QString& CollaboratorGlobals::librarySource() {
  static const QString source = QStringLiteral("Collaborators");
  return source;
}

PropNameArray CollaboratorGlobals::emptyPropNameArray() {
  PropNameArray table;
  for (int slot = COLLAB_PROPNAME_FIRST_ROW; slot <= COLLAB_PROPNAME_LAST_ROW; ++slot) table.append(QString());
  return table;
}

platform::Error CollaboratorGlobals::objectNotSet() {
  return platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, librarySource());
}

int16_t CollaboratorGlobals::lastSampleCup() { return g_lastSampleCup; }

void CollaboratorGlobals::setLastSampleCup(int16_t nSampleCup) { g_lastSampleCup = nSampleCup; }

void CollaboratorGlobals::resetSampleCupCounter() { g_lastSampleCup = 0; }

}  // namespace collaborators
