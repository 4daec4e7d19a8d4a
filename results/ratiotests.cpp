#include "results/ratiotests.h"

#include "globals/varenluxglobals.h"

#include "results/reckonererror.h"

#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"

#include <algorithm>
#include <utility>

namespace reckoner {

using namespace strongbox;

namespace {
// Statuses of a ratio result row.
constexpr int16_t kMayBeShown = 20;
constexpr int16_t kDifferentDilutions = 10;
constexpr int16_t kDilutedByHand = 15;
// Finished results with a dose; 39 and above are not candidates.
constexpr int32_t kFirstCandidateStatus = globals::kFirstFinishedStatus;
constexpr int32_t kLastCandidateStatus = 38;
const QString kPairSource = QStringLiteral("Reckoner::Main.ProcessRatioTests");
}  // namespace

void RatioTests::ProcessRatioTests(int32_t lSampleID) {
  try {
    m_test1Candidates.RemoveAll();
    m_test2Candidates.RemoveAll();
    if (!m_context.data().MoveFirst(RATIO_DEFS)) {
      // Reported once in the object's life; later calls return at once.
      if (m_noRatioDefinitions) return;
      m_noRatioDefinitions = true;
      ErrorPublisher::raise(ReckonerError::NoRatioDefinitions);
    }
    if (!walkCanMatter(lSampleID)) return;
    // In the order the results were made, by their keys: an analysis time follows the clock, which may have
    // been wrong, and would pair a result with one of another day's measurement.
    m_context.fetch(strongbox::Results, QStringLiteral("Res_SamplesID = ? ORDER BY Res_ID ASC"), {lSampleID});
    if (!m_context.data().MoveFirst(strongbox::Results)) ErrorPublisher::raise(ReckonerError::RatioSampleWithoutResults);
    if (!m_context.fetch(Samples, QStringLiteral("Sam_ID = ?"), {lSampleID}))
      ErrorPublisher::raise(ReckonerError::RatioSampleMissing);
    const double manualDilution = m_context.sampleInfo.ManualDilution();

    do {
      const RatioDefConfig& definition = m_context.ratioDefConfig;
      const int32_t definitionId = definition.RatioDefID();
      const bool dilutionAllowed = definition.RatioDilAllowed();
      if (Reckoner_LoadRatioTestInfo(definition.RatioDefTest1(), definition.RatioDefTest2())) {
        // The first analysed result of one test goes with the first of the other; surplus stays unpaired.
        const int pairs = std::min(m_test1Candidates.Count(), m_test2Candidates.Count());
        for (int16_t i = 0; i < pairs; ++i)
          storePair(lSampleID, definitionId, dilutionAllowed, manualDilution, m_test1Candidates.Item(i),
                    m_test2Candidates.Item(i));
      }
      m_test1Candidates.RemoveAll();
      m_test2Candidates.RemoveAll();
      m_context.data().MoveFirst(strongbox::Results);
    } while (m_context.data().MoveNext(RATIO_DEFS));
  } catch (const platform::Error& error) {
    m_context.errors.publishCaught(QStringLiteral("ProcessRatioTests"), error, QString::number(lSampleID));
    ResetRatioResult();
  }
}

void RatioTests::sampleFinishing(int32_t lSampleID) {
  m_finishing = {};
  // The question reads the sample's results: a result row held back is written first (a failure to
  // write it goes to the caller, as that of any save).
  m_context.storeGathered();
  try {
    const auto connection = m_context.data().GetDBConnection();
    const bool canMatter = askWhetherWalkCanMatter(*connection, lSampleID);
    m_finishing = {lSampleID, canMatter, connection->ownChangeCount()};
  } catch (const platform::Error&) {
    // Asked again by the walk, which meets and reports what failed.
  }
}

bool RatioTests::walkCanMatter(int32_t lSampleID) {
  // The answer asked in the unit that finished the sample serves that sample's completion event. Another
  // program's commit since that unit is not waited for: a result it finished for this sample runs the
  // walk where it finished, as this walk would have run at the moment of the commit.
  const FinishingAnswer finishing = std::exchange(m_finishing, {});
  if (finishing.sampleId != 0 && finishing.sampleId == lSampleID && m_context.sampleCompleteRaised == lSampleID) {
    try {
      if (m_context.data().GetDBConnection()->ownChangeCount() == finishing.ownChanges) return finishing.canMatter;
    } catch (const platform::Error&) {
      return true;
    }
  }

  // One statement answers whether the walk over the definitions and the sample's results could store
  // or report anything. It stays quiet when the sample and a result of it are there (else the walk
  // reports their absence), and every result of the sample that may be a candidate (a status that
  // rounds into the candidates' range, or one that is no number) has its kit, of a test given as a
  // whole number that no ratio definition names (each definition's tests whole numbers too, Null
  // counting as 0 as the record reads it). Then no result is collected for any definition, so no pair
  // forms, and neither the kit nor the test can be missing where the walk would look for it. The
  // table's definitions are asked: the member holds none but these (a deleted one is passed over, a
  // changed one read again).
  try {
    return askWhetherWalkCanMatter(*m_context.data().GetDBConnection(), lSampleID);
  } catch (const platform::Error&) {
    return true;  // the walk itself meets and reports what failed here
  }
}

bool RatioTests::askWhetherWalkCanMatter(platform::db::Connection& connection, int32_t lSampleID) {
  const NamedTests& named = namedTests(connection);
  if (!named.wholeNumbers) return true;
  platform::db::Connection::Lease quiet = connection.prepareCached(named.quiet);
  quiet->bind(1, lSampleID);
  return !(quiet->step() && quiet->value(0).toInt() == 1);
}

const RatioTests::NamedTests& RatioTests::namedTests(platform::db::Connection& connection) {
  // The data version as the walk's own moves over the definitions just asked it.
  const int64_t otherConnections = connection.changeStamp().otherConnections;
  if (otherConnections == m_namedTests.otherConnections && !m_namedTests.quiet.text.isEmpty()) return m_namedTests;
  static const platform::db::HashedText kNamed(QStringLiteral(
      "SELECT typeof(coalesce(RDC_Test1, 0)) = 'integer' AND typeof(coalesce(RDC_Test2, 0)) = 'integer',"
      " coalesce(RDC_Test1, 0), coalesce(RDC_Test2, 0) FROM RatioDefConfiguration"));
  NamedTests named;
  named.otherConnections = otherConnections;
  named.wholeNumbers = true;
  QStringList tests;
  {
    platform::db::Connection::Lease rows = connection.prepareCached(kNamed);
    while (rows->step()) {
      if (rows->value(0).toInt() != 1) named.wholeNumbers = false;
      for (const int column : {1, 2}) {
        // Whole numbers only (checked above): written as the engine's own integers.
        const QString test = QString::number(rows->value(column).toLongLong());
        if (!tests.contains(test)) tests << test;
      }
    }
  }
  // A sample's result whose kit is missing, or of a test that is no whole number of the record's
  // range or that a definition names, may be collected or reported: the walk must run.
  const QString notNamed =
      tests.isEmpty() ? QString() : QStringLiteral(" AND Kits_TestsID NOT IN (%1)").arg(tests.join(QStringLiteral(", ")));
  named.quiet = platform::db::HashedText(QStringLiteral(
      "SELECT count(*) > 0 AND max(CASE WHEN (typeof(Res_Status) = 'text' OR typeof(Res_Status) = 'blob'"
      " OR Res_Status BETWEEN 19.5 AND 38.5) AND NOT (typeof(Kits_TestsID) = 'integer'"
      " AND Kits_TestsID BETWEEN -2147483648 AND 2147483647%1) THEN 1 ELSE 0 END) = 0"
      " FROM Samples JOIN Results ON Res_SamplesID = Sam_ID LEFT JOIN Kits ON Kits_ID = Res_KitsID"
      " WHERE Sam_ID = ?1").arg(notNamed));
  m_namedTests = std::move(named);
  return m_namedTests;
}

bool RatioTests::Reckoner_LoadRatioTestInfo(int32_t lTest1, int32_t lTest2) {
  int32_t resultId = 0;
  try {
    const Results& result = m_context.results;
    int16_t test1Counter = 0;
    int16_t test2Counter = 0;
    do {
      resultId = result.ResultID();
      const int32_t status = result.Result_Status();
      if (status < kFirstCandidateStatus || status > kLastCandidateStatus) continue;
      if (!m_context.fetch(Kits, QStringLiteral("Kits_ID = ?"), {result.KitID()}))
        ErrorPublisher::raise(ReckonerError::RatioKitOrTestMissing);
      const int32_t testId = m_context.kitInfo.TestID();
      if (testId != lTest1 && testId != lTest2) continue;
      if (!m_context.data().Find(QStringLiteral("Tests_ID = %1").arg(testId), TESTS))
        ErrorPublisher::raise(ReckonerError::RatioKitOrTestMissing);

      // The dose as it is shown, with the test's significant digits, is what must lie in range.
      const TestInfo& test = m_context.testInfo;
      const auto shown = platform::VariantConvert::parseNumber(
          platform::ValueFormatter::FormatSignificant(result.Dose(), test.SigDigit(), globals::US_DECIMAL));
      if (!shown) continue;
      const double dilution = result.Dilution_Factor();
      if (*shown < test.AssayMin() * dilution || *shown > test.Assay_Max() * dilution) continue;

      RatioResultHelper candidate;
      candidate.ResultID = resultId;
      candidate.TotalDil = platform::VariantConvert::roundToInteger(dilution);
      // A definition of one test with itself fills only the first list and so gives no pair.
      if (testId == lTest1)
        m_test1Candidates.Add(test1Counter++, candidate);
      else
        m_test2Candidates.Add(test2Counter++, candidate);
    } while (m_context.data().MoveNext(strongbox::Results));
    m_context.data().MoveFirst(strongbox::Results);
    return true;
  } catch (const platform::Error& error) {
    const QString additional =
        error.number() == ReckonerError::RatioKitOrTestMissing ? QString::number(resultId) : error.description();
    m_context.errors.publishCaught(QStringLiteral("Reckoner_LoadRatioTestInfo"), error, additional);
    return false;
  }
}

void RatioTests::publishPairFailure(int32_t number, int32_t value) {
  m_context.errors.publish(number, kPairSource, QString::number(value));
}

void RatioTests::storePair(int32_t lSampleID, int32_t ratioDefId, bool dilutionAllowed, double manualDilution,
                           const RatioResultHelper& first, const RatioResultHelper& second) {
  // A row that cannot be added or stored is reported and the next pair goes on.
  try {
    m_context.data().AddNew(RATIO_RESULTS);
  } catch (const platform::Error&) {
    try {
      m_context.data().CancelUpdate(RATIO_RESULTS);
    } catch (...) {
    }
    publishPairFailure(ReckonerError::RatioRowNotAdded, lSampleID);
    return;
  }
  RatioResults& row = m_context.ratioResults;
  row.setRatioResultTest1ResId(first.ResultID);
  row.setRatioResultTest2ResId(second.ResultID);
  row.setRatioDefConfigId(ratioDefId);
  row.setSampleID(lSampleID);
  int16_t status = kMayBeShown;
  if (!dilutionAllowed && manualDilution != 1.0)
    status = kDilutedByHand;
  else if (first.TotalDil != second.TotalDil)
    status = kDifferentDilutions;
  row.setRatioResultStatus(status);
  row.setTimeCreated(platform::Clock::now());
  try {
    m_context.save(RATIO_RESULTS);
  } catch (const platform::Error&) {
    publishPairFailure(ReckonerError::RatioRowNotStored, lSampleID);
    return;
  }
  // The record on the row just stored, with its new key.
  m_context.data().MoveFirst(RATIO_RESULTS);
  m_context.data().MoveLast(RATIO_RESULTS);
  const int32_t test1Result = row.RatioResultTest1ResId();
  const int32_t test2Result = row.RatioResultTest2ResId();
  markPaired(test1Result);
  markPaired(test2Result);
}

void RatioTests::markPaired(int32_t resultId) {
  // A failed mark leaves the ratio row stored; it is reported and the next one goes on.
  try {
    if (!m_context.data().Find(QStringLiteral("Res_ID = %1").arg(resultId), strongbox::Results)) {
      publishPairFailure(ReckonerError::RatioResultNotMarked, resultId);
      return;
    }
    m_context.results.setRatioResult(true);
    m_context.save(strongbox::Results);
  } catch (const platform::Error&) {
    publishPairFailure(ReckonerError::RatioResultNotMarked, resultId);
  }
}

void RatioTests::ResetRatioResult() {
  const auto ignoringErrors = [](auto&& step) {
    try {
      step();
    } catch (...) {
    }
  };
  ignoringErrors([&] { m_context.data().CancelUpdate(RATIO_RESULTS); });
  RatioResults& row = m_context.ratioResults;
  row.setRatioDefConfigId(0);
  row.setRatioResultStatus(0);
  row.setRatioResultTest1ResId(0);
  row.setRatioResultTest2ResId(0);
  row.setSampleID(0);
  row.setTimeCreated(platform::OleDate::fromParts(1901, 1, 1));
  row.setRatioResultID(0);
  // The cleared values are marked for writing back; opening the member anew drops those marks, so no
  // stored ratio row can receive them at its next save or move.
  ignoringErrors([&] { m_context.fetch(RATIO_RESULTS, QStringLiteral("RR_ID = 0")); });
}

}  // namespace reckoner
