#include "programs/controlchart/graphdata.h"

#include "programs/controlchart/graphselection.h"

namespace trendscope {

GraphData::GraphData(std::shared_ptr<platform::db::Connection> connection, std::shared_ptr<GraphSelection> selection)
    : m_connection(std::move(connection)), m_selection(std::move(selection)) {}

GraphData::~GraphData() = default;

}  // namespace trendscope
