/*
 * Pins the fixed catalogue of data members to the numbers and key names other code relies on: 56
 * members numbered 1 to 117, with distinct numbers and keys that stay distinct without case. Each
 * member is found again by number and gets the same name from Utility::GetDataMemberName. Numbers
 * with no member give no entry and raise error 327 from the name lookup. The tests also fix which
 * members' query carries its own WHERE, each member's cursor and lock type, how a filter is joined
 * to a query, and the sample type of the sample-link members.
 */
#include "database/datamembercatalogue.h"
#include "database/utility.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

using namespace strongbox;
using platform::testing::expectedError;

TEST(DataMemberCatalogue, HoldsFiftySixMembersWithDistinctNumbersAndKeys) {
  const auto& members = DataMemberCatalogue::all();
  EXPECT_EQ(members.size(), 56u);
  std::set<int32_t> numbers;
  std::set<QString> keys;
  for (const auto& member : members) {
    EXPECT_TRUE(numbers.insert(member.member).second) << member.member;
    // Keys are lowered before insertion, so two keys differing only in case count as a duplicate,
    // matching the case-blind lookup of the collection that holds open members.
    EXPECT_TRUE(keys.insert(QString::fromLatin1(member.keyName).toLower()).second) << member.keyName;
    EXPECT_GE(member.member, 1);
    // Fifty-six members spread over 1 to 117 leave gaps, which the test of numbers without a
    // member relies on.
    EXPECT_LE(member.member, 117);
    const auto found = DataMemberCatalogue::find(member.member);
    ASSERT_TRUE(found.has_value()) << member.member;
    EXPECT_STREQ(found->keyName, member.keyName);
    EXPECT_EQ(Utility::GetDataMemberName(member.member), QString::fromLatin1(member.keyName));
  }
}

TEST(DataMemberCatalogue, KeyNamesThatOtherLibrariesUseLiterally) {
  const struct {
    int32_t member;
    const char* key;
  } cases[] = {{1, "PSAndSamples"},         {2, "ReviewControlsSamples"},     {3, "ReviewAdjustorsSamples"},
               {4, "VSAndSamples"},         {5, "CLSAndSamples"},             {6, "ASAndSamples"},
               {11, "LISTests"},            {12, "TestsKitsAdjustors"},       {20, "Configuration"},
               {31, "TestsControl"},        {32, "Levels"},                   {33, "ControlsData"},
               {35, "Tests"},               {50, "Samples"},                  {52, "AdjustorsAndAS"},
               {53, "AdjustmentHistories"}, {54, "Kits"},                     {55, "Results"},
               {60, "AdjustmentLogData"},   {63, "Adjustors"},                {70, "ReviewResults"},
               {71, "TestRanges"},          {81, "PatientSampleData"},        {82, "ControlsAndCLSData"},
               {100, "LabelConfigurations"}, {101, "ControlLevelResults"},    {104, "DilutionFactors"},
               {110, "Instrument_Slope"},   {113, "Intercept_Guideline_Data"}, {114, "RatioDefConfiguration"},
               {115, "RatioTests"},         {117, "RatioDefsAndRatioResults"}};
  // The comparison is exact, case included, since the names are used literally elsewhere.
  for (const auto& c : cases) EXPECT_EQ(Utility::GetDataMemberName(c.member), QString::fromLatin1(c.key)) << c.member;
}

TEST(DataMemberCatalogue, TheSubsetsNamedThroughDataMembersOpenTheirMembers) {
  const struct {
    int32_t member;
    const char* key;
  } cases[] = {
      {DataMembers::enumReckonerDataMembers::RM_CONTROL_INFO, "SDAndMeanForAControlResult"},
      {DataMembers::enumFrontdeskDataMembers::HC_ADJUSTOR_SAMPLES, "AdjustorsAndAS"},
      {DataMembers::enumControlDataEntryDataMembers::QCDE_LEVELS_FOR_TEST, "LevelsForTest"},
      {DataMembers::enumWorkListDataMembers::CONTROLS_, "ReviewControlsSamples"},
      {DataMembers::enumLISDataMembers::TESTSKITSADJUSTORS, "TestsKitsAdjustors"},
      {DataMembers::enumConfigDataMembers::CONFIGURATION, "Configuration"},
      {DataMembers::enumDataMembers::RATIODEFS_AND_RATIORESULTS, "RatioDefsAndRatioResults"},
  };
  // Values from the separate per-area enums resolve through the same lookup as plain member
  // numbers.
  for (const auto& c : cases) EXPECT_EQ(Utility::GetDataMemberName(c.member), QString::fromLatin1(c.key)) << c.member;
  EXPECT_EQ(DataMembers::enumRecords::PENDING_LIS, 3);
}

TEST(DataMemberCatalogue, NumbersWithoutMemberRaise327WithTheLookUpStep) {
  // Zero, gaps inside the range (7, 51, 99), one past the top, a negative number and both int
  // extremes must all miss.
  for (int32_t number : {0, 7, 51, 99, 118, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    EXPECT_FALSE(DataMemberCatalogue::find(number).has_value()) << number;
    const platform::Error e =
        expectedError([&] { Utility::GetDataMemberName(number); }, std::to_string(number) + " gave a key name");
    EXPECT_EQ(e.number(), 327);
    // Unlike the collection's errors, the whole source is compared here.
    EXPECT_EQ(e.source(), "Strongbox|Utility::GetDataMemberName");
  }
}

TEST(DataMemberCatalogue, OnlyTheListedMembersCarryTheirOwnWhere) {
  const std::set<int32_t> withWhere = {1, 2, 3, 4, 5, 6, 12, 34, 36, 40, 41, 52, 56, 60, 61, 80, 82, 83, 105};
  for (const auto& member : DataMemberCatalogue::all()) {
    // The test is a case-sensitive search for WHERE anywhere in the member's query text, the same
    // way the filter join decides between WHERE and AND.
    const bool hasWhere = QString::fromLatin1(member.sqlText).contains("WHERE");
    EXPECT_EQ(hasWhere, withWhere.count(member.member) == 1) << member.member;
  }
}

TEST(DataMemberCatalogue, CursorAndLockTypes) {
  const std::set<int32_t> readOnly = {30, 34, 36, 37, 38, 60, 61, 62, 70};
  const std::set<int32_t> staticCursor = {60, 61, 62, 70};
  const std::set<int32_t> optimistic = {1, 2, 3, 4, 5, 6, 11, 12, 20, 31, 32, 33, 35, 39,
                                        105, 106, 107, 108, 109, 114, 115, 116, 117};
  for (const auto& member : DataMemberCatalogue::all()) {
    // Cursor type 3 goes only to the four static members; every other member has 1.
    EXPECT_EQ(member.cursorType, staticCursor.count(member.member) ? 3 : 1) << member.member;
    int expectedLock = 2;
    if (readOnly.count(member.member)) expectedLock = 1;
    if (optimistic.count(member.member)) expectedLock = 3;
    // The checks run in order, so a later one overrides an earlier one. Lock 2 is the default,
    // read-only members get 1, and optimistic members get 3. The DILUTION_FACTORS member gets 4
    // whatever the sets hold.
    if (member.member == DILUTION_FACTORS) expectedLock = 4;
    EXPECT_EQ(member.lockType, expectedLock) << member.member;
  }
}

TEST(DataMemberCatalogue, FilterJoiningRule) {
  const QString plain = "SELECT * FROM Tests";
  const QString joined = "SELECT * FROM A, B WHERE A.x = B.y";
  const struct {
    QString sql;
    QString where;
    QString expected;
  } cases[] = {
      {plain, "", plain},
      {plain, "Tests_ID = 3", plain + " WHERE Tests_ID = 3"},
      {joined, "Sam_ID = 3", joined + " AND Sam_ID = 3"},
      {plain, "ORDER BY Tests_Name", plain + " ORDER BY Tests_Name"},
      {joined, "order by Sam_ID DESC", joined + " order by Sam_ID DESC"},
      {joined, "Order by Sam_ID", joined + " Order by Sam_ID"},
      // a blank before ORDER hides it: the text goes in as a condition
      {plain, " ORDER BY Tests_Name", plain + " WHERE  ORDER BY Tests_Name"},
      {joined, " ORDER BY Sam_ID", joined + " AND  ORDER BY Sam_ID"},
      // a condition followed by an ordering keeps the ordering at the end
      {plain, "(Res_Status >= 20) ORDER BY Res_TimeAnalyzed ASC",
       plain + " WHERE (Res_Status >= 20) ORDER BY Res_TimeAnalyzed ASC"},
      // OR is not bracketed: the caller brings its own parentheses
      {joined, "((Sam_Status >= 20) OR (Sam_Status = 1))", joined + " AND ((Sam_Status >= 20) OR (Sam_Status = 1))"},
      // the WHERE test is case-sensitive over the whole text
      {"SELECT * FROM t where a = 1", "b = 2", "SELECT * FROM t where a = 1 WHERE b = 2"},
  };
  // An empty filter leaves the query as it is. A filter beginning with ORDER BY, in any case,
  // follows after one blank. Any other filter follows after WHERE when the query holds no
  // upper-case WHERE, and after AND otherwise. For example, Tests_ID = 3 on the plain query gives
  // SELECT * FROM Tests WHERE Tests_ID = 3.
  for (const auto& c : cases) EXPECT_EQ(DataMemberCatalogue::joinFilter(c.sql, c.where), c.expected) << c.where.toStdString();
}

TEST(DataMemberCatalogue, SampleTypesOfTheSampleLinkMembers) {
  const struct {
    int32_t member;
    int16_t type;
  } cases[] = {{1, 1}, {2, 2}, {5, 2}, {3, 3}, {6, 3}, {4, 4}, {50, 0}, {11, 0}, {0, 0}};
  // Member 1 gives type 1, members 2 and 5 give 2, members 3 and 6 give 3, and member 4 gives 4.
  // Members without a sample link, such as 50 and 11, and the non-member 0 all give 0.
  for (const auto& c : cases) EXPECT_EQ(DataMemberCatalogue::sampleTypeOf(c.member), c.type) << c.member;
}
