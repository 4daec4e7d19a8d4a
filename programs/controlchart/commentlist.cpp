#include "programs/controlchart/commentlist.h"

namespace trendscope {

CommentList::CommentList(std::shared_ptr<platform::db::Connection> connection) : m_connection(std::move(connection)) {}

}  // namespace trendscope
