/*
 * Declares the control's three fields as properties and then calls initialize() once they exist.
 * The member and the key column Ctl_ID are passed to LookUpCollab.
 */
#include "collaborators/worklist/ctldatacollab.h"

namespace collaborators {

CtlDataCollab::CtlDataCollab()
    : LookUpCollab(QStringLiteral("CtlDataCollab"), strongbox::CONTROLS_DATA, QStringLiteral("Ctl_ID")) {
  declareProperty(QStringLiteral("CtlName"), &m_CtlName);
  declareProperty(QStringLiteral("CtlLot"), &m_CtlLot);
  declareProperty(QStringLiteral("CtlActive"), &m_CtlActive);
  initialize();
}

}  // namespace collaborators
