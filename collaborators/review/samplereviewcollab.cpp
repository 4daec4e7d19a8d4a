/*
 * Builds the sample selections shared by the sample review classes: a status condition (finished
 * only, or finished or in-process), an optional creation-time range quoted through SqlQuote, and a
 * newest-first order, all passed as text to the base's fetch. The constructor stores the data
 * member and key column, which setUpSampleReview and GoToRec use. setUpSampleReview must run
 * before any fetch or GoToRec. It creates the look-up archive behind testCodesResulted only when
 * withLookUps is true.
 */
#include "collaborators/review/samplereviewcollab.h"

#include "globals/varenluxglobals.h"

#include "database/factory.h"
#include "platform/core/variantconvert.h"
#include "platform/db/sqlquote.h"

namespace collaborators {

namespace {
// Accepts finished samples through the withFinishedStatus form plus one exact status value beside
// that range. Both the default date selection and the search use it.
const QString kFinishedOrInProcess =
    globals::withFinishedStatus(QStringLiteral("((Sam_Status >= {{Finished}}) OR (Sam_Status = 1))"));
// It starts with a space because it is appended straight after a condition.
const QString kNewestFirst = QStringLiteral(" ORDER BY Sam_TimeCreated DESC");
}  // namespace

SampleReviewCollab::SampleReviewCollab(const QString& className, strongbox::enumDataMembers member,
                                       const QString& keyColumn)
    : ReviewCollab(className), m_member(member), m_keyColumn(keyColumn) {
  declareProperty(QStringLiteral("PrimaryKey"), &m_PrimaryKey);
  declareProperty(QStringLiteral("SampleCupNum"), &m_SampleCupNum);
  declareProperty(QStringLiteral("SampleID"), &m_SampleID);
  declareProperty(QStringLiteral("SampleBarcodeReadDateTime"), &m_SampleBarcodeReadDateTime);
  declareProperty(QStringLiteral("SampleStatus"), &m_SampleStatus);
}

SampleReviewCollab::~SampleReviewCollab() = default;

bool SampleReviewCollab::FetchBySampleBarcodeReadDateTime(double dtStartDateTime, double dtEndDateTime,
                                                          const QVariant& bCompleteOnly) {
  return trail().plain("FetchBySampleBarcodeReadDateTime", [&] {
    return fetch(sampleCondition(dtStartDateTime, dtEndDateTime, bCompleteOnly) + kNewestFirst);
  });
}

QString SampleReviewCollab::sampleCondition(double dtStartDateTime, double dtEndDateTime, const QVariant& bCompleteOnly) {
  // A null or empty variant counts as false, so only a value that converts to true selects
  // finished samples alone. QVariant() gives both finished and in-process samples.
  const bool completeOnly =
      !platform::VariantConvert::isNullOrEmpty(bCompleteOnly) && platform::VariantConvert::toBoolean(bCompleteOnly);
  // The time condition opens with " AND", so it joins either status text directly.
  return (completeOnly ? globals::withFinishedStatus(QStringLiteral("Sam_Status >= {{Finished}}")) : kFinishedOrInProcess) +
         timeCondition(dtStartDateTime, dtEndDateTime);
}

bool SampleReviewCollab::GoToRec(int32_t lPrimaryKey) {
  // Searches the current selection on the key column given at construction.
  return trail().plain("GoToRec", [&] { return CollaboratorGlobals::objectSet(rowTarget()).GoToRec(m_keyColumn, lPrimaryKey); });
}

void SampleReviewCollab::setUpSampleReview(const PropNameArray& table, bool withLookUps) {
  // Without look-ups the archive stays null, and testCodesResulted then finds no archive to ask.
  if (withLookUps) m_lookUpArchive = strongbox::Factory().CreateWLSupportArchive();
  // No sample has a negative key: an empty first selection the engine finds by the key, where a
  // condition on the type would read every sample.
  setUpReview(m_member, table, QStringLiteral("(Sam_ID = -1)"));
}

strongbox::LookupDictionary SampleReviewCollab::testCodesResulted() {
  return trail().plain("TestCodesResulted", [&] { return CollaboratorGlobals::objectSet(m_lookUpArchive).TestCodesResulted(); });
}

bool SampleReviewCollab::fetchBySearch(const QString& criteria, double dtStartDateTime, double dtEndDateTime) {
  return trail().plain("FetchBySearch", [&] {
    // criteria is joined with no separator, so it must be empty or open with its own connective.
    return fetch(kFinishedOrInProcess + criteria + timeCondition(dtStartDateTime, dtEndDateTime) + kNewestFirst);
  });
}

QString SampleReviewCollab::timeCondition(double dtStartDateTime, double dtEndDateTime) {
  // When both dates are 0 there is no time bound. If only one is 0, both comparisons are still
  // written, and that bound is compared against the quoted 0. Both ends are inclusive.
  if (dtStartDateTime == 0.0 && dtEndDateTime == 0.0) return {};
  return QStringLiteral(" AND Sam_TimeCreated >= ") + platform::db::SqlQuote::date(dtStartDateTime) +
         QStringLiteral(" AND Sam_TimeCreated <= ") + platform::db::SqlQuote::date(dtEndDateTime);
}

}  // namespace collaborators
