#include "programs/controlchart/commentlist.h"

#include "platform/core/errortrail.h"
#include "platform/core/textserver.h"
#include "platform/db/connection.h"
#include "programs/controlchart/graphstore.h"
#include "programs/controlchart/trendscopeerrors.h"
#include "programs/controlchart/trendscopetexts.h"

namespace trendscope {

namespace {

const QString kClass = QStringLiteral("CommentList");
const platform::ErrorTrail kTrail(kClass);

[[noreturn]] void raise(int32_t number, const QString& description) { throw platform::Error(number, kClass, description); }

void requireStoredComment(int32_t lCommentID) {
  if (lCommentID == CommentList::kNoComment)
    raise(TrendscopeError::NoCommentEntryFixed, QStringLiteral("the entry for no comment cannot be changed or removed"));
}

}  // namespace

CommentList::CommentList(std::shared_ptr<platform::db::Connection> connection) : m_connection(std::move(connection)) {}

int32_t CommentList::Add() {
  return kTrail.plain("Add", [&] {
    return GraphStore(m_connection).addComment(platform::TextServer().GetText(TrendscopeText::NewComment));
  });
}

void CommentList::Remove(int32_t lCommentID) {
  kTrail.plain("Remove", [&] {
    requireStoredComment(lCommentID);
    // The results that carried it are cleared in the same unit, so none points at a comment that is gone.
    if (GraphStore(m_connection).removeComment(lCommentID) == 0)
      raise(TrendscopeError::NoSuchComment, QStringLiteral("there is no comment %1").arg(lCommentID));
  });
}

void CommentList::Edit(int32_t lCommentID, const QString& sText) {
  kTrail.plain("Edit", [&] {
    requireStoredComment(lCommentID);
    if (GraphStore(m_connection).editComment(lCommentID, sText) == 0)
      raise(TrendscopeError::NoSuchComment, QStringLiteral("there is no comment %1").arg(lCommentID));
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
      int32_t position = 0;
      for (int32_t id : alCommentIDs) {
        // The entry for no comment always stands first and is no stored row.
        if (id == kNoComment) continue;
        store.setCommentPosition(id, ++position);
      }
    });
  });
}

}  // namespace trendscope
