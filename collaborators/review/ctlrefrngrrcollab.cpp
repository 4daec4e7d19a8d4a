/*
 * Reads the low and high limits of control levels through two named fields, which
 * SetupCtlRefRngRRC binds to positions 3 and 4 of the levels data.
 */
#include "collaborators/review/ctlrefrngrrcollab.h"

namespace collaborators {

CtlRefRngRRCollab::CtlRefRngRRCollab() : ReviewCollab(QStringLiteral("CtlRefRngRRCollab")) {
  declareProperty(QStringLiteral("RefRngLowValue"), &m_RefRngLowValue);
  declareProperty(QStringLiteral("RefRngHighValue"), &m_RefRngHighValue);
}

bool CtlRefRngRRCollab::FetchByLevelsID(int32_t lLevelsID) {
  return trail().plain("FetchByLevelsID", [&] {
    // For 7 the filter is "(Lev_ID = 7)"; for -1 an empty filter is passed, with no Lev_ID test at
    // all.
    return fetch(lLevelsID == -1 ? QString() : QStringLiteral("(Lev_ID = %1)").arg(lLevelsID));
  });
}

void CtlRefRngRRCollab::SetupCtlRefRngRRC() {
  trail().plain("SetupCtlRefRngRRC", [&] {
    setUpReview(strongbox::LEVELS, CollaboratorGlobals::propNameArray({{3, "RefRngLowValue"}, {4, "RefRngHighValue"}}),
                QStringLiteral("(Lev_ID = -1)"));
  });
}

}  // namespace collaborators
