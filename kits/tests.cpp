/*
 * Binds a test's id, name and calibrator count to the Tests_ columns of the tests-with-adjustments
 * data member.
 */
#include "kits/tests.h"

#include "platform/db/bindingcollection.h"

namespace calibledger {

void Tests::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ID, QStringLiteral("ID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_Name, QStringLiteral("Name"), QStringLiteral("Tests_Name"));
  binding.Add(&m_NumOfCalibrators, QStringLiteral("NumOfCalibrators"), QStringLiteral("Tests_NumOfCalibrators"));
}

}  // namespace calibledger
