#include "programs/controlchart/commentlist.h"

#include "platform/core/errortrail.h"
#include "platform/core/textserver.h"
#include "platform/db/connection.h"
#include "programs/controlchart/graphstore.h"
#include "programs/controlchart/trendscopeerrors.h"
#include "programs/controlchart/trendscopetexts.h"

#include <algorithm>

namespace trendscope {

namespace {

const QString kClass = QStringLiteral("CommentList");
const platform::ErrorTrail kTrail(kClass);

[[noreturn]] void raise(int32_t number, const QString& description) { throw platform::Error(number, kClass, description); }

void requireStoredComment(int32_t lCommentID) {
  if (lCommentID == CommentList::kNoComment)
    raise(TrendscopeError::NoCommentEntryFixed, QStringLiteral("the entry for no comment cannot be changed or removed"));
}

// A change made to the text as read is refused where another window stored another text since.
void requireTextAsRead(const GraphStore& store, int32_t lCommentID, const std::optional<QString>& sTextAsRead) {
  if (!sTextAsRead) return;
  const std::optional<QString> stored = store.commentText(lCommentID);
  if (!stored) raise(TrendscopeError::NoSuchComment, QStringLiteral("there is no comment %1").arg(lCommentID));
  if (*stored != *sTextAsRead)
    raise(TrendscopeError::CommentChangedElsewhere,
          QStringLiteral("comment %1 reads \"%2\" as stored, no longer \"%3\"").arg(lCommentID).arg(*stored, *sTextAsRead));
}

}  // namespace

CommentList::CommentList(std::shared_ptr<platform::db::Connection> connection) : m_connection(std::move(connection)) {}

int32_t CommentList::Add() {
  return kTrail.plain("Add", [&] {
    return GraphStore(m_connection).addComment(platform::TextServer().GetText(TrendscopeText::NewComment));
  });
}

void CommentList::Remove(int32_t lCommentID, const std::optional<QString>& sTextAsRead) {
  kTrail.plain("Remove", [&] {
    requireStoredComment(lCommentID);
    const GraphStore store(m_connection);
    // One unit with the check; the results that carried it are cleared in it too, so none points at a
    // comment that is gone.
    m_connection->runAtomically([&] {
      requireTextAsRead(store, lCommentID, sTextAsRead);
      if (store.removeComment(lCommentID) == 0)
        raise(TrendscopeError::NoSuchComment, QStringLiteral("there is no comment %1").arg(lCommentID));
    });
  });
}

void CommentList::Edit(int32_t lCommentID, const QString& sText, const std::optional<QString>& sTextAsRead) {
  kTrail.plain("Edit", [&] {
    requireStoredComment(lCommentID);
    const GraphStore store(m_connection);
    m_connection->runAtomically([&] {
      requireTextAsRead(store, lCommentID, sTextAsRead);
      if (store.editComment(lCommentID, sText) == 0)
        raise(TrendscopeError::NoSuchComment, QStringLiteral("there is no comment %1").arg(lCommentID));
    });
  });
}

GraphDictionary CommentList::Comments() const {
  return kTrail.plain("Comments", [&] {
    GraphDictionary comments;
    comments.Add(kNoComment, platform::TextServer().GetText(TrendscopeText::NoComment));
    for (const auto& [id, text] : GraphStore(m_connection).comments()) comments.Add(id, text);
    return comments;
  });
}

void CommentList::AssignToResult(int32_t lResultID, int32_t lCommentID) {
  kTrail.plain("AssignToResult", [&] {
    const GraphStore store(m_connection);
    // One unit with the check, so that a comment removed meanwhile by another window is never assigned.
    m_connection->runAtomically([&] {
      if (lCommentID != kNoComment && !store.commentExists(lCommentID))
        raise(TrendscopeError::NoSuchComment, QStringLiteral("there is no comment %1").arg(lCommentID));
      if (store.assignComment(lResultID, lCommentID) == 0)
        raise(TrendscopeError::NoSuchControlResult, QStringLiteral("result %1 is no control result").arg(lResultID));
    });
  });
}

int32_t CommentList::CommentOfResult(int32_t lResultID) const {
  return kTrail.plain("CommentOfResult", [&] { return GraphStore(m_connection).commentOf(lResultID); });
}

void CommentList::SaveOrder(const std::vector<int32_t>& alCommentIDs) {
  kTrail.plain("SaveOrder", [&] {
    const GraphStore store(m_connection);
    m_connection->runAtomically([&] {
      std::vector<int32_t> stored;
      for (const auto& [id, text] : store.comments()) stored.push_back(id);
      const auto isStored = [&](int32_t id) { return std::find(stored.begin(), stored.end(), id) != stored.end(); };
      // The list's order of the comments still stored; the entry for no comment always stands first and
      // is no stored row.
      std::vector<int32_t> order;
      for (int32_t id : alCommentIDs)
        if (id != kNoComment && isStored(id) && std::find(order.begin(), order.end(), id) == order.end())
          order.push_back(id);
      // Each stored comment the list does not hold goes after the one it follows in the stored order
      // (placed already, from the list or before it), or first.
      for (size_t i = 0; i < stored.size(); ++i) {
        if (std::find(order.begin(), order.end(), stored[i]) != order.end()) continue;
        const auto after = i == 0 ? order.begin() : std::find(order.begin(), order.end(), stored[i - 1]) + 1;
        order.insert(after, stored[i]);
      }
      store.setCommentOrder(order);
    });
  });
}

}  // namespace trendscope
