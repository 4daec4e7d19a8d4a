/*
 * The constructor declares all eleven settings as properties. SetupCC then maps them to column
 * positions of the configuration member and creates the data-bound base, which binds them by name.
 * MoveFirst and Requery forward to that base, and raise error 91 before SetupCC or after
 * PrepForDestroy. PrepForDestroy drops the bindings and then the base.
 */
#include "collaborators/worklist/configcollab.h"

#include "collaborators/worklist/collaboratorglobals.h"
#include "collaborators/worklist/dynamicbasecollab.h"

namespace collaborators {

ConfigCollab::ConfigCollab() {
  // The declarations must exist before SetupCC, because the base binds each named slot through
  // bindProperty, which raises error 438 for a name not declared.
  declareProperty(QStringLiteral("AutoNumberState"), &m_AutoNumberState);
  declareProperty(QStringLiteral("LISMode"), &m_LISMode);
  declareProperty(QStringLiteral("SkipName"), &m_SkipName);
  declareProperty(QStringLiteral("SkipDemos"), &m_SkipDemos);
  declareProperty(QStringLiteral("TimeFormat"), &m_TimeFormat);
  declareProperty(QStringLiteral("DateFormat"), &m_DateFormat);
  declareProperty(QStringLiteral("DecimalFormat"), &m_DecimalFormat);
  declareProperty(QStringLiteral("Language"), &m_Language);
  declareProperty(QStringLiteral("PrintQualOnly"), &m_PrintQualOnly);
  declareProperty(QStringLiteral("ZEPMode"), &m_ZEPMode);
  declareProperty(QStringLiteral("ReportFormat"), &m_ReportFormat);
}

ConfigCollab::~ConfigCollab() = default;

bool ConfigCollab::MoveFirst() {
  return m_trail.plain("MoveFirst", [&] { return CollaboratorGlobals::objectSet(m_dataBoundBase).MoveFirst(); });
}

bool ConfigCollab::Requery() {
  return m_trail.plain("Requery", [&] { return CollaboratorGlobals::objectSet(m_dataBoundBase).Requery(); });
}

void ConfigCollab::SetupCC() {
  m_trail.plain("SetupCC", [&] {
    // Slot i names the property filled from column i of the row; for example, column 8 fills
    // ZEPMode. Unnamed columns stay unbound.
    PropNameArray table = CollaboratorGlobals::emptyPropNameArray();
    table[8] = QStringLiteral("ZEPMode");
    table[12] = QStringLiteral("DateFormat");
    table[13] = QStringLiteral("DecimalFormat");
    table[14] = QStringLiteral("TimeFormat");
    table[15] = QStringLiteral("Language");
    table[16] = QStringLiteral("AutoNumberState");
    table[23] = QStringLiteral("LISMode");
    table[43] = QStringLiteral("ReportFormat");
    table[46] = QStringLiteral("SkipName");
    table[47] = QStringLiteral("SkipDemos");
    table[55] = QStringLiteral("PrintQualOnly");
    // The new base is assigned before SetupDBC runs. A second SetupCC therefore destroys the old
    // base first, which clears this object's binder pointer, and only then does the new base
    // register itself.
    m_dataBoundBase = std::make_unique<DynamicBaseCollab>();
    m_dataBoundBase->SetupDBC(strongbox::CONFIGURATION_ALL, *this, table, QString());
  });
}

void ConfigCollab::PrepForDestroy() {
  m_trail.plain("PrepForDestroy", [&] {
    // When the base is already gone, error 91 is raised, so a second PrepForDestroy fails.
    CollaboratorGlobals::objectSet(m_dataBoundBase).DestroyBindingCollection();
    m_dataBoundBase.reset();
  });
}

}  // namespace collaborators
