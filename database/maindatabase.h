#pragma once
// Where the main database is and how this library's objects connect to it: the per-user setting
// PATHS/PATH_TO_MAINDB, with no default (a missing setting reads as an empty path, which fails to open).
#include <QString>
#include <memory>

namespace platform::db {
class Connection;
}

namespace strongbox {

class MainDatabase {
 public:
  static constexpr const char* kSection = "PATHS";
  static constexpr const char* kPathKey = "PATH_TO_MAINDB";

  static QString path();
  // A new connection to the existing file; never creates one. Failures are the engine's errors.
  static std::shared_ptr<platform::db::Connection> connect();
};

}  // namespace strongbox
