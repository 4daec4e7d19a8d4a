#include "programs/controlchart/graphselection.h"

namespace trendscope {

GraphSelection::GraphSelection(std::shared_ptr<platform::db::Connection> connection)
    : m_connection(std::move(connection)) {}

}  // namespace trendscope
