#pragma once
// Waits on the printer service that another thread may cut short. A program that stops gives its
// print thread a bounded time and then cuts that thread's waits: the one in progress ends within a
// fraction of a second, and every later one fails at once, each as a printing error with the reason
// given, so that the report stays owed as after any other failed print.
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace reporting {

class PrintServiceCut {
 public:
  using Clock = std::chrono::steady_clock;
  // The cut that the calling thread's waits on the printer service heed from now on (none: nullptr);
  // answers the one heeded before.
  static std::shared_ptr<PrintServiceCut> heedOnThisThread(std::shared_ptr<PrintServiceCut> cut);
  // Heeded by the calling thread while it lives; the one before after it.
  class Heeded {
   public:
    explicit Heeded(std::shared_ptr<PrintServiceCut> cut) : m_before(heedOnThisThread(std::move(cut))) {}
    ~Heeded() { heedOnThisThread(std::move(m_before)); }
    Heeded(const Heeded&) = delete;
    Heeded& operator=(const Heeded&) = delete;

   private:
    std::shared_ptr<PrintServiceCut> m_before;
  };
  // Names what the calling thread prints while it lives ("the QC chart ..."), so that a cut it heeds
  // says which print was not made; the name before after it.
  class Printing {
   public:
    explicit Printing(QString what);
    ~Printing();
    Printing(const Printing&) = delete;
    Printing& operator=(const Printing&) = delete;

   private:
    QString m_before;
  };
  // What a thread that heeds it is doing, for the words of a stop that cuts it: a step of a print, since
  // when, and whether it is a wait on the printer service (a question outstanding).
  struct Doing {
    QString what;  // "noting a print in the main database"
    Clock::time_point since;
    bool asking = false;
  };
  // Names what the calling thread does while it lives, in the cut it heeds; the step before after it.
  // The waits on the printer service name theirs (asking), a print names its other steps.
  class Step {
   public:
    explicit Step(QString what, bool asking = false);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    PrintServiceCut* m_cut;
    std::optional<Doing> m_before;
  };
  // The step a thread that heeds it is in now; nothing between steps.
  std::optional<Doing> doing() const;

  // The one the calling thread heeds: its own, else the program's (ofEveryThread).
  static PrintServiceCut* ofThisThread();
  // The cut every thread heeds that has none of its own: a program that ends cuts it, so that a print
  // of any of its threads (a window's print on the thread pool) does not hold the end on the service.
  static PrintServiceCut& ofEveryThread();
  // The end of a program, however it ends (a window closed, a signal, a stop): cuts ofEveryThread()
  // with `why`, waits for the thread pool's work (a print whose wait was cut ends within a fraction of
  // a second) and answers a line for each print that was not made for it: "<what> was not made: <why>".
  static QStringList endEveryThread(const QString& why);

  // From any thread: the waits are cut short from now on, failing with `why`.
  void cut(const QString& why);
  // The same from `when` on: one bounded wait for everything the thread asks until then.
  void cutAt(Clock::time_point when, const QString& why);
  // Why the waits are cut short; nothing while they are not.
  std::optional<QString> why() const;
  // The same, for a wait that gives up (or is not begun) because of it: heeded() says so afterwards.
  std::optional<QString> heed();
  // Whether a wait was cut short or not begun for it.
  bool heeded() const;
  // What the threads that heeded it were printing (Printing), each once, in the order they heeded it;
  // "a print under way" for a thread that named none.
  QStringList notPrinted() const;

 private:
  mutable std::mutex m_mutex;
  std::optional<QString> m_why;
  std::optional<Clock::time_point> m_when;  // with m_why: from when it holds
  bool m_heeded = false;
  QStringList m_notPrinted;
  std::optional<Doing> m_doing;
};

}  // namespace reporting
