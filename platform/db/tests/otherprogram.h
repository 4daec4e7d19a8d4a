#pragma once
// Another program that opens a database, runs some SQL on it and stays so (a read or a transaction
// open) until the object goes: a process of its own (fork), which opens the file with the engine's own
// file system, as another program does.
#include <sqlite3.h>

#include <QFile>
#include <QString>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::db::testing {

class OtherProgram {
 public:
  OtherProgram(const QString& path, const char* sql) {
    if (::pipe(m_ready) != 0 || ::pipe(m_end) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      sqlite3* db = nullptr;
      int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
      if (code == SQLITE_OK) code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
      const char state = code == SQLITE_OK ? 'y' : 'n';
      if (::write(m_ready[1], &state, 1) == 1) {
        char end;
        if (::read(m_end[0], &end, 1) < 0) code = SQLITE_ERROR;
      }
      sqlite3_close(db);
      ::_exit(code == SQLITE_OK ? 0 : 1);
    }
    char state = 'n';
    if (m_pid > 0 && ::read(m_ready[0], &state, 1) == 1) m_holding = state == 'y';
  }
  ~OtherProgram() {
    if (m_pid > 0) {
      const char end = 'e';
      if (::write(m_end[1], &end, 1) != 1) ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    for (int fd : {m_ready[0], m_ready[1], m_end[0], m_end[1]})
      if (fd >= 0) ::close(fd);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  // The SQL ran, and the program stays as it left it.
  bool holding() const { return m_holding; }
  pid_t pid() const { return m_pid; }

 private:
  int m_ready[2] = {-1, -1};
  int m_end[2] = {-1, -1};
  pid_t m_pid = -1;
  bool m_holding = false;
};

}  // namespace platform::db::testing
