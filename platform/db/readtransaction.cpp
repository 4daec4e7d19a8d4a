#include "platform/db/readtransaction.h"

#include "platform/core/error.h"
#include "platform/db/connection.h"

namespace platform::db {

ReadTransaction::ReadTransaction(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {
  m_connection->beginRead();
}

ReadTransaction::~ReadTransaction() {
  try {
    m_connection->endRead();
  } catch (const platform::Error&) {
    // Ending a transaction that wrote nothing cannot lose data; a destructor must not raise, and the
    // engine ends the transaction at the latest when the connection closes.
  }
}

}  // namespace platform::db
