/*
 * Reference ranges of tests, read only. Five range fields are registered by name, and
 * SetupPatRefRngRRC binds them to positions 2, 3, 4, 6 and 7 of the test ranges data; fetches come
 * ordered by range number.
 */
#include "collaborators/review/patrefrngrrcollab.h"

namespace collaborators {

PatRefRngRRCollab::PatRefRngRRCollab() : ReviewCollab(QStringLiteral("PatRefRngRRCollab")) {
  declareProperty(QStringLiteral("RefRngDescription"), &m_RefRngDescription);
  declareProperty(QStringLiteral("RefRngLowValue"), &m_RefRngLowValue);
  declareProperty(QStringLiteral("RefRngHighValue"), &m_RefRngHighValue);
  declareProperty(QStringLiteral("HighLimitOper"), &m_HighLimitOper);
  declareProperty(QStringLiteral("LowLimitOper"), &m_LowLimitOper);
}

bool PatRefRngRRCollab::FetchByTestID(int32_t lTestID) {
  return trail().plain("FetchByTestID", [&] {
    // The trailing space keeps the test clause apart from ORDER BY: for 12 the text is
    // "(TR_TestsID = 12) ORDER BY TR_RangeNum ASC". For 0 only the ORDER BY clause is passed, so
    // no test is filtered.
    const QString test = lTestID != 0 ? QStringLiteral("(TR_TestsID = %1) ").arg(lTestID) : QString();
    return fetch(test + QStringLiteral("ORDER BY TR_RangeNum ASC"));
  });
}

void PatRefRngRRCollab::SetupPatRefRngRRC() {
  trail().plain("SetupPatRefRngRRC", [&] {
    setUpReview(strongbox::TEST_RANGES,
                CollaboratorGlobals::propNameArray({{2, "RefRngLowValue"},
                                                    {3, "RefRngHighValue"},
                                                    {4, "RefRngDescription"},
                                                    {6, "LowLimitOper"},
                                                    {7, "HighLimitOper"}}),
                QStringLiteral("(TR_TestsID = -1)"));
  });
}

}  // namespace collaborators
