#pragma once
// A CUPS scheduler on 127.0.0.1 for tests, one request a connection, on a thread of its own (the print
// under test may block the test's thread). While `answering`, it answers the questions for the default
// queue and a queue's state: one idle queue, kQueue, accepting jobs (stopped, as cupsdisable leaves
// it, while told so). A new job it takes and never
// answers, as a scheduler that hangs does, until it is told to take jobs: then it answers the new job
// and its document as a scheduler that printed them, and keeps each job's name. When not `answering`,
// it answers nothing at all. Asked for a job by its number, it answers its state and number of documents
// alone (as Debian 12's scheduler lists a job a while after it completed): completed once its document
// came whole, pending with no document before; a number it never gave, it knows no job of.
#include <QByteArray>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class QTcpSocket;

namespace reporting::testing {

class SilentCupsScheduler {
 public:
  static constexpr const char* kQueue = "VLSILENT";

  explicit SilentCupsScheduler(bool answering);
  ~SilentCupsScheduler();
  SilentCupsScheduler(const SilentCupsScheduler&) = delete;
  SilentCupsScheduler& operator=(const SilentCupsScheduler&) = delete;

  // 0 when the listener could not be opened.
  int port() const;
  // "127.0.0.1:<port>", for CUPS_SERVER.
  QByteArray address() const;
  // The questions answered: which queue is the default, and a queue's state.
  int questions() const { return m_questions.load(); }
  // The requests taken and never answered.
  int unanswered() const { return m_unanswered.load(); }
  // From now on new jobs are taken and printed (or, with false, taken and never answered).
  void takeJobs(bool take) { m_takeJobs = take; }
  // From now on the queue is stopped (or, with false, started again).
  void stopQueue(bool stop) { m_stopped = stop; }
  // The names of the jobs whose document came in whole, in order.
  QStringList printedJobs() const;

 private:
  void serve();
  QByteArray readRequest(QTcpSocket& socket);

  const bool m_answering;
  std::unique_ptr<QThread> m_thread;
  std::atomic<int> m_port{0};
  std::atomic<int> m_unanswered{0};
  std::atomic<int> m_questions{0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_takeJobs{false};
  std::atomic<bool> m_stopped{false};
  mutable std::mutex m_mutex;
  QStringList m_printed;
  struct Job {
    QString name;
    bool whole = false;  // its document came in whole
  };
  std::map<int, Job> m_jobs;  // by job number, on the server's thread
  int m_nextJob = 1;
};

}  // namespace reporting::testing
