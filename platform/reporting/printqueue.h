#pragma once
// The CUPS queues, reached through libcups on the scheduler that CUPS_SERVER (or the client
// configuration) names, looked up afresh on every call. A job counts as printed only once the
// scheduler has taken it: the queue must exist, be accepting jobs and not be stopped, and the job's
// document must have gone in whole. Anything else raises KitError::OutputFailed with the queue and
// the scheduler's reason, so that the report stays owed as after any other printing error. Every wait
// for the scheduler is bounded: one that takes the connection and never answers is a failure saying
// "the printer service did not answer within N s", not a print that hangs.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace reporting {

class PrintQueue {
 public:
  struct DefaultQueue {
    std::optional<QString> name;  // nothing when there is no default queue
    QString why;                  // when there is none, the reason in words
    bool cut = false;             // none because the waits on the service were cut short (PrintServiceCut)
  };
  // The system's default queue (the client's own choice of default included).
  static DefaultQueue defaultQueue();
  // Why the queue cannot take a job now, in words ("printer queue VLPDF does not accept jobs: out of
  // paper"); nothing when it can.
  static std::optional<QString> refusal(const QString& queue);
  // Told the job's number as soon as the scheduler gives it (Create-Job), before its document goes, so
  // that the caller can note it: a stop from then on leaves a job the next start asks for by number.
  // It must not raise.
  using JobGiven = std::function<void(int job)>;
  // Hands `pdf`, a complete PDF document, to `queue` as one job called `jobName`; answers the job's
  // number. Raises OutputFailed naming the queue and the reason when the scheduler cannot be reached
  // or does not take the job.
  static int submit(const QString& queue, const QString& jobName, const QByteArray& pdf, const JobGiven& given = {});
  // The same with the document read from `pdf` (from where it stands to its end) a part at a time.
  static int submit(const QString& queue, const QString& jobName, QIODevice& pdf, const JobGiven& given = {});
  // A job as the scheduler holds it, asked for by its number: nothing else of it is needed (a
  // scheduler may list a completed job without its name or time).
  struct Job {
    enum class State {
      Unknown,     // the queue knows no job of that number (or the queue is gone)
      Waiting,     // pending, held, processing or stopped
      Completed,
      Cancelled,
      Aborted,
    };
    State state = State::Unknown;
    int documents = -1;  // how many documents it holds; -1 when the scheduler did not say
  };
  // Job number `job` of `queue`. Nothing when the scheduler cannot be asked, with why in `whyUnknown`.
  static std::optional<Job> job(const QString& queue, int job, QString& whyUnknown);
  // A job in words, for failures: "the print job QCChart on printer queue VLPDF".
  static QString describeJob(const QString& queue, const QString& jobName);
};

}  // namespace reporting
