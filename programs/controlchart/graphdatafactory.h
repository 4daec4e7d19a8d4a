#pragma once
// The entry of the QC graph's data components. One factory holds one connection to the main database;
// every GraphData it hands out reads the choice of its one GraphSelection. Objects of different factories see the
// same stored data.
#include <QString>
#include <memory>

namespace platform::db {
class Connection;
}

namespace trendscope {

class CommentList;
class GraphSelection;
class GraphData;

class GraphDataFactory {
 public:
  // The main database of the settings (PATHS/PATH_TO_MAINDB), upgraded to this build's schema when an
  // earlier build made it; a file of a later schema is refused (SchemaUpgrade::SchemaTooNew).
  GraphDataFactory();
  explicit GraphDataFactory(std::shared_ptr<platform::db::Connection> connection);

  std::shared_ptr<trendscope::CommentList> CommentList() const;
  std::shared_ptr<trendscope::GraphSelection> GraphSelection() const;
  std::shared_ptr<trendscope::GraphData> GraphData() const;

 private:
  std::shared_ptr<platform::db::Connection> m_connection;
  std::shared_ptr<trendscope::GraphSelection> m_selection;
};

}  // namespace trendscope
