#pragma once
// A pseudo-terminal pair standing in for a serial cable: the wrapper opens the slave path like a
// device, the other end (an analyser simulator, a test) talks through the master. The slave is
// kept open and raw from the start, so nothing is echoed or translated before the wrapper opens
// it and the master does not see a hang-up between the wrapper's opens.
#include <QByteArray>
#include <QString>

namespace platform::serial {

class PseudoTerminal {
 public:
  PseudoTerminal();  // raises platform::Error when the system has no pseudo-terminal to give
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  QString slavePath() const { return m_slavePath; }
  int masterDescriptor() const { return m_master; }

  // Writes every byte to the master side.
  void write(const QByteArray& bytes);
  // What the master can read now, without blocking.
  QByteArray readAvailable();
  // Blocks until the master can be read or timeoutMs passed; true when readable.
  bool waitReadable(int timeoutMs);
  // Reads until `count` bytes were collected or timeoutMs passed.
  QByteArray readExactly(qsizetype count, int timeoutMs);
  // Closes the master side: the slave side sees the line hung up.
  void hangUp();
  // Hangs up the slave side as a cable pulled and put back does, the terminal itself kept: every
  // descriptor open on it reads the end of the line, and its path opens the same terminal again. Needs
  // the right to hang up a terminal (CAP_SYS_ADMIN); raises platform::Error without it.
  void hangUpSlave();

 private:
  int m_master = -1;
  int m_slave = -1;
  QString m_slavePath;
};

}  // namespace platform::serial
