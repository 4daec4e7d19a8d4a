/*
 * Looks up test names by id in the TESTS member, with ID and Name bound to its Tests_ID and
 * Tests_Name columns. nameOf moves to the first row before each Find, so every search starts from
 * the top, whatever row was current before.
 */
#include "diagnostics/testnames.h"

#include "database/istrongbox.h"
#include "platform/db/bindingcollection.h"

namespace rawprobe {

TestNames::TestNames() : OwnBoundRecord(QStringLiteral("TestNames"), strongbox::TESTS) { bind(); }

void TestNames::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ID, QStringLiteral("ID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_Name, QStringLiteral("Name"), QStringLiteral("Tests_Name"));
}

bool TestNames::MoveFirst() { return strongbox().MoveFirst(strongbox::TESTS); }

bool TestNames::Find(int32_t lID) {
  return strongbox().Find(QStringLiteral("Tests_ID = %1").arg(lID), strongbox::TESTS);
}

std::optional<QString> TestNames::nameOf(int32_t lID) {
  MoveFirst();
  // On a failed Find, m_Name is not read, so a name left from an earlier row is never answered.
  if (!Find(lID)) return std::nullopt;
  return m_Name;
}

}  // namespace rawprobe
