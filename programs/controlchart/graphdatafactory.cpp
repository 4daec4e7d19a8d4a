#include "programs/controlchart/graphdatafactory.h"

#include "database/maindatabase.h"
#include "programs/controlchart/commentlist.h"
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphselection.h"

namespace trendscope {

GraphDataFactory::GraphDataFactory() : GraphDataFactory(strongbox::MainDatabase::connect()) {}

GraphDataFactory::GraphDataFactory(std::shared_ptr<platform::db::Connection> connection)
    : m_connection(std::move(connection)),
      m_selection(std::make_shared<trendscope::GraphSelection>(m_connection)) {}

std::shared_ptr<trendscope::CommentList> GraphDataFactory::CommentList() const {
  return std::make_shared<trendscope::CommentList>(m_connection);
}

std::shared_ptr<trendscope::GraphSelection> GraphDataFactory::GraphSelection() const { return m_selection; }

std::shared_ptr<trendscope::GraphData> GraphDataFactory::GraphData() const {
  return std::make_shared<trendscope::GraphData>(m_connection, m_selection);
}

}  // namespace trendscope
