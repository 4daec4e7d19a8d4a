/*
 * Binds each property of the current kit's test to its column in the "Tests" data member. Each
 * call pairs a field's address with a property name and a Tests_ column name.
 */
#include "kits/kittest.h"

#include "platform/db/bindingcollection.h"

namespace reagentry {

void KitTest::addBindings(platform::db::BindingCollection& binding) {
  // The binding holds the field's address, so these fields must live as long as the binding
  // collection does.
  binding.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("Tests_Name"));
  binding.Add(&m_Formula, QStringLiteral("Formula"), QStringLiteral("Tests_Formula"));
  binding.Add(&m_CalibrationFreq, QStringLiteral("CalibrationFreq"), QStringLiteral("Tests_CalibrationFreq"));
  binding.Add(&m_MaxSlope, QStringLiteral("MaxSlope"), QStringLiteral("Tests_MaxSlope"));
  binding.Add(&m_MinSlope, QStringLiteral("MinSlope"), QStringLiteral("Tests_MinSlope"));
  binding.Add(&m_MaxIntercept, QStringLiteral("MaxIntercept"), QStringLiteral("Tests_MaxIntercept"));
}

}  // namespace reagentry
