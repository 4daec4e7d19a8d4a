/*
 * Binds the ID and name of one test that has QC runs by address, with their names.
 */
#include "logs/qclogtests.h"

#include "platform/db/bindingcollection.h"

namespace tallybook {

void QCLogTests::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ID, QStringLiteral("ID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_Name, QStringLiteral("Name"), QStringLiteral("Tests_Name"));
}

}  // namespace tallybook
