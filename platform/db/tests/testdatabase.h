#pragma once
// A small database of our own for the tests: samples with their patient link rows, kits, results and
// a stored query table, in a fresh temporary file per test.
#include "platform/db/connection.h"

#include <QTemporaryDir>
#include <memory>

namespace platform::db::testing {

class TestDatabase {
 public:
  TestDatabase();
  const QString& path() const { return m_path; }
  // A further connection to the same file, as another data object would hold.
  std::shared_ptr<Connection> connect() const;
  std::shared_ptr<Connection> main() const { return m_main; }

 private:
  QTemporaryDir m_dir;
  QString m_path;
  std::shared_ptr<Connection> m_main;
};

}  // namespace platform::db::testing
