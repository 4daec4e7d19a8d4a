// The formatter as its callers use it: text servers, the flags collection, outputs between calls,
// what is read once, and how failures reach the caller.
#include "formatting/resultformatwrapper.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "formatting/resultflagtable.h"
#include "formatting/tests/formattertestdatabase.h"
#include "platform/db/readtransaction.h"
#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/textserver.h"

using namespace typesetter;
using namespace typesetter::testsupport;
using platform::testing::expectedError;

namespace {

std::shared_ptr<const platform::TextServer> server(int32_t language) {
  return std::make_shared<platform::TextServer>(language);
}

class ResultFormatWrapperTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::TextServer::setProcessLanguage(globals::ENGLISH); }

  FormatterTestDatabase db;
};

QString textOf(int32_t number, int32_t language = globals::ENGLISH) { return platform::TextServer(language).GetText(number); }

}  // namespace

TEST_F(ResultFormatWrapperTest, FlagsAreKeyedByMnemonicInDisplayOrder) {
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::ENGLISH));
  StoredResult row;
  row.dose = 0.004;
  row.temperature = 100;
  row.inControl = 2;
  formatter.FormatResult(db.store(row), false);

  const auto flags = formatter.Flags();
  ASSERT_NE(flags, nullptr);
  ASSERT_EQ(flags->Count(), 4);
  EXPECT_EQ(flags->ItemAt(1), textOf(1236));  // TMP
  EXPECT_EQ(flags->ItemAt(2), textOf(1442));  // QCNE
  EXPECT_EQ(flags->ItemAt(3), textOf(1231));  // LOW
  EXPECT_EQ(flags->ItemAt(4), textOf(1238));  // REVLOW
  EXPECT_EQ(flags->Item(QStringLiteral("LOW")), textOf(1231));
  EXPECT_EQ(flags->Item(QStringLiteral("revlow")), textOf(1238));
  EXPECT_FALSE(flags->Exists(QStringLiteral("HI")));
  EXPECT_EQ(formatter.ConcatenateFlags(), QStringLiteral("TMP,QCNE,LOW,REVLOW"));
}

TEST_F(ResultFormatWrapperTest, OutputsDescribeTheLastResultOnly) {
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::ENGLISH));
  StoredResult high;
  high.dose = 250.0;
  const int32_t highId = db.store(high);
  StoredResult unfinished;
  unfinished.status = 3;
  const int32_t unfinishedId = db.store(unfinished);

  EXPECT_EQ(formatter.FormatResult(highId, false), QStringLiteral(">100"));
  const auto kept = formatter.Flags();
  EXPECT_EQ(formatter.FormatResult(highId, false), QStringLiteral(">100"));
  EXPECT_EQ(formatter.ConcatenateFlags(), QStringLiteral("HI,REVHIGH"));
  EXPECT_EQ(formatter.Units(), QStringLiteral("mIU/L"));

  EXPECT_EQ(formatter.FormatResult(unfinishedId, false), QString());
  EXPECT_EQ(formatter.Units(), QString());
  EXPECT_EQ(formatter.ConcatenateFlags(), QString());
  EXPECT_FALSE(formatter.InReviewRange());
  // A caller that kept the collection keeps the flags it described.
  EXPECT_EQ(kept->Count(), 2);
  EXPECT_NE(kept, formatter.Flags());
}

TEST_F(ResultFormatWrapperTest, BeforeTheFirstResultThereAreNoOutputs) {
  ResultFormatWrapper formatter;
  EXPECT_EQ(formatter.Units(), QString());
  EXPECT_FALSE(formatter.InReviewRange());
  EXPECT_EQ(formatter.Flags(), nullptr);
  const platform::Error error = expectedError([&] { formatter.ConcatenateFlags(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|ResultFormatWrapper::ConcatenateFlags"))) << error.what();
}

TEST_F(ResultFormatWrapperTest, TheFirstInitKeepsItsTextServer) {
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::GERMAN));
  formatter.Init(server(globals::ENGLISH));
  StoredResult row;
  row.dose = 12.0;
  EXPECT_EQ(formatter.FormatResult(db.store(row), false), QStringLiteral("12.0"));
  EXPECT_EQ(formatter.ConcatenateFlags(), textOf(1229, globals::GERMAN));
  EXPECT_NE(textOf(1229, globals::GERMAN), textOf(1229));
  EXPECT_EQ(formatter.FormatResult(999999, false), textOf(1243, globals::GERMAN));
}

// A formatter nobody gave a text server (the report writer hands one to its layouts) shows the texts
// of the process language instead of failing on the first flag or fixed text.
TEST_F(ResultFormatWrapperTest, WithoutATextServerTheProcessLanguageSpeaks) {
  platform::TextServer::setProcessLanguage(globals::GERMAN);
  ResultFormatWrapper formatter;
  StoredResult flagged;
  flagged.dose = 12.0;
  const int32_t flaggedId = db.store(flagged);
  StoredResult qualitative;
  qualitative.kit = 8;
  qualitative.flag = 0;
  const int32_t qualitativeId = db.store(qualitative);

  EXPECT_EQ(formatter.FormatResult(flaggedId, false), QStringLiteral("12.0"));
  EXPECT_EQ(formatter.ConcatenateFlags(), textOf(1229, globals::GERMAN));
  EXPECT_EQ(formatter.FormatResult(qualitativeId, false), textOf(1240, globals::GERMAN));
  EXPECT_EQ(formatter.FormatResult(999999, false), textOf(1243, globals::GERMAN));

  // A later Init is still the first and decides from then on.
  formatter.Init(server(globals::ENGLISH));
  EXPECT_EQ(formatter.FormatResult(flaggedId, false), QStringLiteral("12.0"));
  EXPECT_EQ(formatter.ConcatenateFlags(), textOf(1229));
}

// The flags' texts speak the language in force at each result: a process language set while the
// formatter lives, or the language its text server was given since.
TEST_F(ResultFormatWrapperTest, FlagTextsFollowTheLanguageInForceAtEachResult) {
  StoredResult flagged;
  flagged.dose = 12.0;
  const int32_t flaggedId = db.store(flagged);
  ResultFormatWrapper formatter;
  const auto format = [&] {
    EXPECT_EQ(formatter.FormatResult(flaggedId, false), QStringLiteral("12.0"));
    return formatter.ConcatenateFlags();
  };
  ASSERT_NE(textOf(1229, globals::GERMAN), textOf(1229));
  EXPECT_EQ(format(), textOf(1229));
  // Each result's collection is its own: what a caller does to one reaches no later result.
  formatter.Flags()->Add(QStringLiteral("NOTE"), QStringLiteral("kept by the caller"));
  EXPECT_EQ(format(), textOf(1229));
  EXPECT_EQ(formatter.Flags()->Count(), 1);
  platform::TextServer::setProcessLanguage(globals::GERMAN);
  EXPECT_EQ(format(), textOf(1229, globals::GERMAN));
  EXPECT_EQ(formatter.Flags()->Item(QStringLiteral("HI")), textOf(1229, globals::GERMAN));
  platform::TextServer::setProcessLanguage(globals::ENGLISH);
  EXPECT_EQ(format(), textOf(1229));

  const auto speaker = std::make_shared<platform::TextServer>(globals::GERMAN);
  formatter.Init(speaker);
  EXPECT_EQ(format(), textOf(1229, globals::GERMAN));
  speaker->setLanguage(globals::ENGLISH);
  EXPECT_EQ(format(), textOf(1229));
}

TEST_F(ResultFormatWrapperTest, TestsAndDecimalFormatAreReadWhenTheFormatterIsMade) {
  ResultFormatWrapper before;
  before.Init(server(globals::ENGLISH));
  db.execute(QStringLiteral("UPDATE Tests SET Tests_SigDigits = 2, Tests_ReportingUnits = 'uIU/mL' WHERE Tests_ID = 1"));
  db.setConfiguration(QStringLiteral("IC_DecimalFormat"), globals::EUROPEAN_DECIMAL);
  ResultFormatWrapper after;
  after.Init(server(globals::ENGLISH));
  StoredResult row;
  row.dose = 2.54;
  const int32_t id = db.store(row);

  EXPECT_EQ(before.FormatResult(id, false), QStringLiteral("2.54"));
  EXPECT_EQ(before.Units(), QStringLiteral("mIU/L"));
  EXPECT_EQ(after.FormatResult(id, false), QStringLiteral("2,5"));
  EXPECT_EQ(after.Units(), QStringLiteral("uIU/mL"));
}

TEST_F(ResultFormatWrapperTest, ATestWithoutReportingUnitsShowsNone) {
  db.execute(QStringLiteral("UPDATE Tests SET Tests_ReportingUnits = NULL WHERE Tests_ID = 1"));
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::ENGLISH));
  EXPECT_EQ(formatter.FormatResult(db.store(StoredResult()), false), QStringLiteral("2.50"));
  EXPECT_EQ(formatter.Units(), QString());
  EXPECT_TRUE(formatter.InReviewRange());
}

TEST_F(ResultFormatWrapperTest, EachFormatReadsTheResultAsStoredNow) {
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::ENGLISH));
  StoredResult row;
  row.status = 1;
  const int32_t id = db.store(row);
  EXPECT_EQ(formatter.FormatResult(id, false), QString());

  // Another connection finishes the result inside a transaction: until it commits the formatter
  // sees the result as it was.
  db.main().BeginTrans();
  db.execute(QStringLiteral("UPDATE Results SET Res_Status = 20, Res_CalcAnswer = 7.5 WHERE Res_ID = ?"), {id});
  EXPECT_EQ(formatter.FormatResult(id, false), QString());
  db.main().CommitTrans();
  EXPECT_EQ(formatter.FormatResult(id, false), QStringLiteral("7.50"));
  EXPECT_EQ(formatter.ConcatenateFlags(), QStringLiteral("HI"));
}

TEST_F(ResultFormatWrapperTest, KitsAndAdjustmentsChangedAfterAHeldSnapshotAreReadAgain) {
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::ENGLISH));
  const int32_t id = db.store(StoredResult());
  const auto expireKitAndRejectAdjustment = [&] {
    db.execute(QStringLiteral("UPDATE Kits SET Kits_ExpDate = ? WHERE Kits_ID = 1"), {kAnalysed - 10});
    db.execute(QStringLiteral("UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 0 WHERE AdjHist_ID = 8"));
  };
  {
    const auto snapshot = formatter.HoldSnapshot();
    EXPECT_EQ(formatter.FormatResult(id, false), QStringLiteral("2.50"));
    EXPECT_EQ(formatter.ConcatenateFlags(), QString());
    // Written by another connection while the snapshot is held: not seen in it.
    expireKitAndRejectAdjustment();
    EXPECT_EQ(formatter.FormatResult(id, false), QStringLiteral("2.50"));
    EXPECT_EQ(formatter.ConcatenateFlags(), QString());
  }
  // Outside a snapshot every format reads the kit and the adjustment as they are now.
  EXPECT_EQ(formatter.FormatResult(id, false), QStringLiteral("2.50"));
  EXPECT_EQ(formatter.ConcatenateFlags(), QStringLiteral("ADJ,EXP"));
  db.execute(QStringLiteral("UPDATE Kits SET Kits_ExpDate = ? WHERE Kits_ID = 1"), {kTshKitExpiry});
  EXPECT_EQ(formatter.FormatResult(id, false), QStringLiteral("2.50"));
  EXPECT_EQ(formatter.ConcatenateFlags(), QStringLiteral("ADJ"));
  // A new snapshot starts without what the last one read.
  const auto snapshot = formatter.HoldSnapshot();
  EXPECT_EQ(formatter.FormatResult(id, false), QStringLiteral("2.50"));
  EXPECT_EQ(formatter.ConcatenateFlags(), QStringLiteral("ADJ"));
}

TEST_F(ResultFormatWrapperTest, ANullDoseFailsWithTheTrailOfEveryStep) {
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::ENGLISH));
  StoredResult row;
  row.dose = null();
  const platform::Error error = expectedError([&] { formatter.FormatResult(db.store(row), false); });
  EXPECT_EQ(error.number(), platform::RuntimeError::InvalidUseOfNull);
  EXPECT_TRUE(error.source().endsWith(
      QStringLiteral("|ResultFormatWrapper::FetchInputData|ResultFormatWrapper::FormatResult")))
      << error.what();
}

TEST_F(ResultFormatWrapperTest, GivenColumnsNoneAreNoResultAndAnotherCountIsRefused) {
  ResultFormatWrapper formatter;
  formatter.Init(server(globals::ENGLISH));
  const int32_t id = db.store(StoredResult{});
  EXPECT_EQ(formatter.FormatResult(id, false), QStringLiteral("2.50"));
  EXPECT_EQ(formatter.FormatResult(id, QVariantList{}, false), QStringLiteral("Not reportable"));
  EXPECT_EQ(formatter.Units(), QString());
  const platform::Error error = expectedError([&] { formatter.FormatResult(id, QVariantList{20, 1}, false); });
  EXPECT_EQ(error.number(), platform::RuntimeError::InvalidProcedureCall);
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|ResultFormatWrapper::FormatResult"))) << error.what();
}

TEST_F(ResultFormatWrapperTest, ConstructionFailuresNameTheirStep) {
  {
    SCOPED_TRACE("no main database setting");
    db.removeMainPathSetting();
    const platform::Error error = expectedError([] { ResultFormatWrapper formatter; });
    EXPECT_NE(error.number(), 0);
    EXPECT_TRUE(error.source().contains(QStringLiteral("|ResultFormatWrapper::OpenConnection(ADOError)-")))
        << error.what();
  }
}

TEST_F(ResultFormatWrapperTest, AnEmptyConfigurationTableFailsTheConstruction) {
  db.execute(QStringLiteral("DELETE FROM VarenluxConfiguration"));
  const platform::Error error = expectedError([] { ResultFormatWrapper formatter; });
  EXPECT_NE(error.number(), 0);
  EXPECT_TRUE(error.source().contains(QStringLiteral("|ResultFormatWrapper::BuildConfigSettings(ADOError)-")))
      << error.what();
}

TEST(ResultFlagTable, SortsByPositionOneCodePerPosition) {
  struct Case {
    const char* what;
    std::vector<int32_t> codes;
    std::optional<int32_t> qc;
    std::vector<int32_t> sorted;
  };
  const std::vector<Case> cases = {
      {"LOW then HI: HI wins", {6, 7}, {}, {7}},
      {"HI then LOW: LOW wins", {7, 6}, {}, {6}},
      {"NEG, POS, IND: the last wins", {0, 2, 1}, {}, {1}},
      {"ERR, TMP, NEG, OUT from any order", {11, 8, 0, 5}, {}, {8, 5, 0, 11}},
      {"an engine QC code without a stored QC state", {4}, {}, {}},
      {"stored QC state 1 without an engine code", {}, 4, {4}},
      {"stored QC state 2 over an engine code 4", {4}, 98, {98}},
      {"unknown codes are dropped", {12, 30, 32, 97, 98, 100, -1}, {}, {}},
      {"ADJ, REVLOW, EXP, HADJ", {9, 3, 31, 99}, {}, {3, 9, 31, 99}},
      {"all ten positions", {99, 31, 10, 7, 11, 2, 3, 5, 8}, 98, {8, 5, 3, 98, 2, 11, 7, 10, 31, 99}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ResultFlagTable::sorted(c.codes, c.qc), c.sorted);
  }
}

TEST(ResultFlagTable, EveryCodeHasItsMnemonicAndText) {
  struct Row {
    int32_t code;
    const char* mnemonic;
    int32_t text;
  };
  for (const Row& row : std::vector<Row>{{8, "ERR", 1228},  {5, "TMP", 1236},     {3, "ADJ", 1227},
                                         {4, "QC", 1235},   {98, "QCNE", 1442},   {0, "NEG", 1232},
                                         {1, "POS", 1234},  {2, "IND", 1230},     {11, "OUT", 1233},
                                         {6, "LOW", 1231},  {7, "HI", 1229},      {9, "REVLOW", 1238},
                                         {10, "REVHIGH", 1237}, {31, "EXP", 1248}, {99, "HADJ", 1406}}) {
    SCOPED_TRACE(row.mnemonic);
    const auto flag = ResultFlagTable::find(row.code);
    ASSERT_TRUE(flag.has_value());
    EXPECT_STREQ(flag->mnemonic, row.mnemonic);
    EXPECT_EQ(flag->textNumber, row.text);
    // The catalogue's text is the mnemonic itself in English.
    EXPECT_EQ(textOf(row.text), QString::fromLatin1(row.mnemonic));
  }
  EXPECT_FALSE(ResultFlagTable::find(12).has_value());
}
