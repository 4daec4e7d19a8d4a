#pragma once
// Ratio tests of a finished patient sample: for every ratio definition the sample's finished results of
// the definition's two tests that lie in their test's reportable range are paired in the order they were
// analysed; each pair becomes a ratio result row with a status that says whether the ratio may be shown,
// and both results are marked. The ratio itself is computed where it is shown.
#include "results/maincontext.h"
#include "results/ratioresulthelper.h"

#include "platform/core/dictionary.h"
#include "platform/db/connection.h"

#include <cstdint>

namespace reckoner {

class RatioTests {
 public:
  explicit RatioTests(MainContext& context) : m_context(context) {}

  void ProcessRatioTests(int32_t lSampleID);
  // Told inside the unit that finishes the sample: whether the walk can matter is asked there, of the
  // rows that unit stored, and answers the walk of the completion event raised after its commit
  // (without a read of its own then), if this connection changed nothing in between.
  void sampleFinishing(int32_t lSampleID);

 private:
  // False when the walk over the definitions and the sample's results provably stores and reports
  // nothing (no pair can form); true when it may, or when that could not be asked.
  bool walkCanMatter(int32_t lSampleID);
  bool askWhetherWalkCanMatter(platform::db::Connection& connection, int32_t lSampleID);
  // What sampleFinishing asked, for the completion event of that sample.
  struct FinishingAnswer {
    int32_t sampleId = 0;
    bool canMatter = true;
    uint64_t ownChanges = 0;
  };
  // The tests that the ratio definitions' table names, read again whenever another connection has
  // committed since they were read (this connection never writes definitions).
  struct NamedTests {
    int64_t otherConnections = -1;
    // Every named test a whole number, Null counting as 0 as the record reads it; otherwise the
    // walk is never skipped.
    bool wholeNumbers = false;
    // The question about the sample's results with those tests written in.
    platform::db::HashedText quiet;
  };
  const NamedTests& namedTests(platform::db::Connection& connection);
  // Collects the candidates of the current definition from the sample's result rows; False when a
  // failure stopped it (published).
  bool Reckoner_LoadRatioTestInfo(int32_t lTest1, int32_t lTest2);
  void storePair(int32_t lSampleID, int32_t ratioDefId, bool dilutionAllowed, double manualDilution,
                 const RatioResultHelper& first, const RatioResultHelper& second);
  void markPaired(int32_t resultId);
  // Clears the record after a failure; no stored row may receive the cleared values.
  void ResetRatioResult();
  void publishPairFailure(int32_t number, int32_t value);

  MainContext& m_context;
  platform::Dictionary<int16_t, RatioResultHelper> m_test1Candidates;
  platform::Dictionary<int16_t, RatioResultHelper> m_test2Candidates;
  bool m_noRatioDefinitions = false;
  NamedTests m_namedTests;
  FinishingAnswer m_finishing;
};

}  // namespace reckoner
