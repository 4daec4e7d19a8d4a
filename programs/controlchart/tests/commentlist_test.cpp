// The stock comments: the entry for no comment first and fixed, add, edit, order, assignment, and a
// removed comment that no result goes on carrying.
#include "programs/controlchart/commentlist.h"

#include "platform/core/testing/errorcapture.h"
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/graphselection.h"
#include "programs/controlchart/tests/qcgraphtestdata.h"
#include "programs/controlchart/trendscopeerrors.h"

#include <gtest/gtest.h>

namespace {

using platform::testing::caughtError;
using trendscope::GraphDataFactory;
using trendscope::GraphDictionary;
using trendscope::TrendscopeError::NoCommentEntryFixed;
using trendscope::TrendscopeError::NoSuchComment;
using trendscope::TrendscopeError::NoSuchControlResult;
using trendscope::testsupport::QCGraphTestData;
using Entries = std::vector<std::pair<int32_t, QString>>;

// The dictionary is flattened into (id, text) pairs in its iteration order, so the tests can
// compare both contents and order with one EXPECT_EQ.
Entries entries(const GraphDictionary& dictionary) {
  Entries out;
  for (const auto& [key, text] : dictionary) out.emplace_back(key, text);
  return out;
}

// The members are built in declaration order, so the test data exists before the factory and the
// list it hands out.
class CommentListTest : public ::testing::Test {
 protected:
  QCGraphTestData test;
  GraphDataFactory factory;
  std::shared_ptr<trendscope::CommentList> comments = factory.CommentList();
};

// Each Add returns a new id whose entry is appended with the text "New comment". Edit stores
// quotes, accented letters, "--" and a lone blank exactly as given.
TEST_F(CommentListTest, NewCommentsGoToTheEndAndAreEditedAndOrderedWithNoCommentAlwaysFirst) {
  EXPECT_EQ(entries(comments->Comments()), (Entries{{0, "(no comment)"}}));
  const int32_t a = comments->Add();
  const int32_t b = comments->Add();
  const int32_t c = comments->Add();
  EXPECT_EQ(entries(comments->Comments()), (Entries{{0, "(no comment)"}, {a, "New comment"}, {b, "New comment"}, {c, "New comment"}}));
  comments->Edit(a, QStringLiteral("Reagent changed"));
  comments->Edit(b, QStringLiteral("Réactif 'B'; -- changed"));
  comments->Edit(c, QStringLiteral(" "));
  comments->SaveOrder({0, c, a, b});
  const Entries ordered{{0, "(no comment)"}, {c, " "}, {a, "Reagent changed"}, {b, "Réactif 'B'; -- changed"}};
  EXPECT_EQ(entries(comments->Comments()), ordered);
  // Another factory's list sees the same stored order; no comment stays first wherever it is given.
  GraphDataFactory other;
  // This order names 0 third, yet the first list still reads no comment first, followed by c, a,
  // b. The stored order is shared between factories, and the entry for no comment is pinned to the
  // top.
  other.CommentList()->SaveOrder({c, a, 0, b});
  EXPECT_EQ(entries(comments->Comments()), ordered);
  const int32_t d = comments->Add();
  // An Add after a reorder still lands last.
  EXPECT_EQ(entries(comments->Comments()).back(), (std::pair<int32_t, QString>{d, "New comment"}));
}

TEST_F(CommentListTest, TheEntryForNoCommentAndCommentsThatAreNotStoredCannotBeChanged) {
  const int32_t a = comments->Add();
  // Once removed, a is a stored comment no longer, so it falls into the NoSuchComment cases below.
  comments->Remove(a);
  const struct {
    const char* what;
    std::function<void()> call;
    int32_t number;
    const char* procedure;
  } cases[] = {
      {"edit no comment", [&] { comments->Edit(0, "x"); }, NoCommentEntryFixed, "Edit"},
      {"remove no comment", [&] { comments->Remove(0); }, NoCommentEntryFixed, "Remove"},
      {"edit a removed comment", [&] { comments->Edit(a, "x"); }, NoSuchComment, "Edit"},
      {"remove a removed comment", [&] { comments->Remove(a); }, NoSuchComment, "Remove"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::Error error = caughtError(c.call);
    EXPECT_EQ(error.number(), c.number);
    // The error's source is a trail of names joined by '|', so only its end, the failing method,
    // is checked.
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|CommentList::%1").arg(c.procedure))) << error.source().toStdString();
  }
  // None of the refused calls added, restored or changed an entry.
  EXPECT_EQ(entries(comments->Comments()), (Entries{{0, "(no comment)"}}));
}

TEST_F(CommentListTest, ARemovedCommentLeavesNoResultPointingAtIt) {
  auto selection = factory.GraphSelection();
  auto data = factory.GraphData();
  selection->setLevelID(1);
  selection->setStartDate("11/01/2025");
  selection->setEndDate("11/30/2025");
  const int32_t first = test.add({.analysed = 45963.5});
  const int32_t second = test.add({.analysed = 45964.5});
  const int32_t third = test.add({.analysed = 45965.5});
  const int32_t kept = comments->Add();
  const int32_t gone = comments->Add();
  comments->Edit(kept, "Kept");
  comments->Edit(gone, "Gone");
  comments->AssignToResult(first, gone);
  comments->AssignToResult(second, gone);
  comments->AssignToResult(third, kept);
  // Here the grid rows follow first, second, third, so row 1 is the second result.
  EXPECT_EQ(data->GridPoints()[1].sComment, QStringLiteral("Gone"));
  EXPECT_EQ(data->GridPoints()[1].lCommentID, gone);

  // Removed through another factory's list, as the comment editor does.
  GraphDataFactory editor;
  // Removing the comment through another factory sets the comment of every result carrying it back
  // to 0. Results carrying any other comment are left alone.
  editor.CommentList()->Remove(gone);
  EXPECT_EQ(test.commentOf(first), 0);
  EXPECT_EQ(test.commentOf(second), 0);
  EXPECT_EQ(test.commentOf(third), kept);
  // The grid is read again, so a cleared result shows "(no comment)" with id 0.
  const auto points = data->GridPoints();
  EXPECT_EQ(points[0].sComment, QStringLiteral("(no comment)"));
  EXPECT_EQ(points[0].lCommentID, 0);
  EXPECT_EQ(points[2].sComment, QStringLiteral("Kept"));

  // Assigning the comment that is gone, or to a result that is no control result, changes nothing.
  const int32_t patient = test.database().addResult(test.database().addSample(1, 20, 90, "P1"), 1, 20);
  const struct {
    const char* what;
    int32_t result;
    int32_t comment;
    int32_t number;
  } cases[] = {{"removed comment", third, gone, NoSuchComment},
               {"patient result", patient, kept, NoSuchControlResult},
               {"no such result", 987654, kept, NoSuchControlResult}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(caughtError([&] { comments->AssignToResult(c.result, c.comment); }).number(), c.number);
  }
  // None of the failed assignments touched the third result.
  EXPECT_EQ(test.commentOf(third), kept);
  // Assigning 0 is allowed and clears the result's comment.
  comments->AssignToResult(third, 0);
  EXPECT_EQ(test.commentOf(third), 0);
}

}  // namespace
