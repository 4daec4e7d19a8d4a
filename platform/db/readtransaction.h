#pragma once
// Holds a read transaction on a connection for as long as it lives (Connection::beginRead and
// endRead): a caller that runs many small queries in a row (the result export formats every result
// of a range) reads one consistent snapshot and pays the engine's locking once instead of per query.
// Nothing can be written on the connection meanwhile; other connections read and write as usual.
#include <memory>

namespace platform::db {

class Connection;

class ReadTransaction {
 public:
  explicit ReadTransaction(std::shared_ptr<Connection> connection);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  // The connection that reads the snapshot: more queries run on it read the same snapshot.
  const std::shared_ptr<Connection>& connection() const { return m_connection; }

 private:
  std::shared_ptr<Connection> m_connection;
};

}  // namespace platform::db
