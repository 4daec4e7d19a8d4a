#pragma once
// The stock comments of QC points and their order, and the comment of each control result. The
// first entry stands for "no comment" (id 0); it cannot be changed or removed.
#include "programs/controlchart/graphtypes.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::db {
class Connection;
}

namespace trendscope {

class CommentList {
 public:
  static constexpr int32_t kNoComment = 0;

  explicit CommentList(std::shared_ptr<platform::db::Connection> connection);

  // A new comment at the end of the stored order, with the new-comment text (341); answers its id.
  int32_t Add();
  // Removes the comment; results that carried it carry no comment afterwards. Entry 0 cannot be
  // removed or edited (NoCommentEntryFixed); an id that is not stored raises NoSuchComment. Given the
  // text the change was made to (as a list showed it), a comment stored with another text (another
  // window reworded it since) is left as it is and raises CommentChangedElsewhere.
  void Remove(int32_t lCommentID, const std::optional<QString>& sTextAsRead = std::nullopt);
  void Edit(int32_t lCommentID, const QString& sText, const std::optional<QString>& sTextAsRead = std::nullopt);
  // Id -> text in list order; the first entry stands for no comment.
  GraphDictionary Comments() const;
  // Gives the control result the comment (0: none); a comment that is not stored, or a result that is
  // no control result, raises and changes nothing.
  void AssignToResult(int32_t lResultID, int32_t lCommentID);
  // The comment the control result carries as stored now (0: none).
  int32_t CommentOfResult(int32_t lResultID) const;
  // The list order, ids from the first position to the last; entry 0 stays first wherever it is given,
  // ids no longer stored are passed over. Every stored comment gets a place of its own: one the list
  // does not hold (another window added it since the list was read) keeps its place after the comment
  // it followed in the stored order.
  void SaveOrder(const std::vector<int32_t>& alCommentIDs);

 private:
  std::shared_ptr<platform::db::Connection> m_connection;
};

}  // namespace trendscope
