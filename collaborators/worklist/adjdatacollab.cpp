/*
 * Binds the adjustor look-up's four properties to data member TESTS_KITS_ADJUSTORS, keyed by
 * Adj_ID, and calls initialize() only after all of them are declared.
 */
#include "collaborators/worklist/adjdatacollab.h"

namespace collaborators {

AdjDataCollab::AdjDataCollab()
    : LookUpCollab(QStringLiteral("AdjDataCollab"), strongbox::TESTS_KITS_ADJUSTORS, QStringLiteral("Adj_ID")) {
  declareProperty(QStringLiteral("TestName"), &m_TestName);
  declareProperty(QStringLiteral("KitLot"), &m_KitLot);
  declareProperty(QStringLiteral("AdjLot"), &m_AdjLot);
  declareProperty(QStringLiteral("AdjLevel"), &m_AdjLevel);
  initialize();
}

}  // namespace collaborators
