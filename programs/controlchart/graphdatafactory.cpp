#include "programs/controlchart/graphdatafactory.h"

#include "database/maindatabase.h"
#include "programs/controlchart/commentlist.h"
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphselection.h"
#include "schema/schemaupgrade.h"

namespace trendscope {

namespace {

// The main database of the settings, brought up to this build's schema first when an earlier build made
// it (the QC comments came later): the program may be started on a folder the host has not prepared.
std::shared_ptr<platform::db::Connection> upgradedMainDatabase() {
  auto connection = strongbox::MainDatabase::connect();
  schema::SchemaUpgrade::run(schema::DatabaseKind::Main, *connection);
  return connection;
}

}  // namespace

GraphDataFactory::GraphDataFactory() : GraphDataFactory(upgradedMainDatabase()) {}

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
