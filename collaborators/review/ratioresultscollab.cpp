/*
 * Ratio results for review, read through a filter the caller writes. Five fields are registered by
 * name, and SetupRatioResultsCollab binds them to positions 3, 4, 5, 7 and 8 of the joined ratio
 * definitions and results.
 */
#include "collaborators/review/ratioresultscollab.h"

namespace collaborators {

RatioResultsCollab::RatioResultsCollab() : ReviewCollab(QStringLiteral("RatioResultsCollab")) {
  declareProperty(QStringLiteral("Test1ResId"), &m_Test1ResId);
  declareProperty(QStringLiteral("Test2ResId"), &m_Test2ResId);
  declareProperty(QStringLiteral("ResultStatus"), &m_ResultStatus);
  declareProperty(QStringLiteral("RatioTestName"), &m_RatioTestName);
  declareProperty(QStringLiteral("RatioActive"), &m_RatioActive);
}

bool RatioResultsCollab::FetchRecords(const QString& sWhere) {
  // The filter reaches fetch as given, with nothing added, so the caller supplies the whole
  // condition and any ordering.
  return trail().plain("FetchRecords", [&] { return fetch(sWhere); });
}

void RatioResultsCollab::SetupRatioResultsCollab() {
  trail().plain("SetupRatioResultsCollab", [&] {
    // Unlike the other review classes, the default filter has no parentheses and propNameArray is
    // given a second argument, 10.
    setUpReview(strongbox::RATIODEFS_AND_RATIORESULTS,
                CollaboratorGlobals::propNameArray({{3, "Test1ResId"},
                                                    {4, "Test2ResId"},
                                                    {5, "ResultStatus"},
                                                    {7, "RatioTestName"},
                                                    {8, "RatioActive"}},
                                                   10),
                QStringLiteral("RR_Test1ResID = 0"));
  });
}

}  // namespace collaborators
