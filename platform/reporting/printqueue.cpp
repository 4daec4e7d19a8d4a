#include "platform/reporting/printqueue.h"

#include <cups/cups.h>

#include <QBuffer>
#include <QIODevice>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/core/error.h"
#include "platform/core/textserver.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/printservicecut.h"

namespace reporting {

namespace {

[[noreturn]] void failed(const QString& what) {
  throw platform::Error(KitError::OutputFailed, QStringLiteral("PrintQueue"), what);
}

QString lastReason() {
  const char* reason = cupsLastErrorString();
  return reason && *reason ? QString::fromUtf8(reason) : QStringLiteral("no reason given");
}

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Response = std::unique_ptr<ipp_t, IppDelete>;

// How long one wait for the scheduler may last (connecting, or any wait for its answer) before the
// print gives up: a scheduler that takes the connection and then never answers must not hold a print
// for ever. VL_PRINT_SERVICE_WAIT (whole seconds, at least 1) replaces it, for tests that wait on a
// scheduler that never answers.
constexpr int kServiceWaitSeconds = 30;

int serviceWaitSeconds() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("VL_PRINT_SERVICE_WAIT", &ok);
  return ok && seconds > 0 ? seconds : kServiceWaitSeconds;
}

// A connection with its wait limit and whether a wait ran out or was cut short (PrintServiceCut);
// libcups holds a pointer to it, so it does not move. libcups waits a slice at a time and asks
// giveUp() after each slice in which the scheduler said nothing, so that a cut is heeded at once.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kSliceSeconds = 0.25;

  Connection() : m_seconds(serviceWaitSeconds()), m_cut(PrintServiceCut::ofThisThread()) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  void open(http_t* http) {
    m_http.reset(http);
    if (http) httpSetTimeout(http, kSliceSeconds, &Connection::giveUp, this);
  }
  http_t* get() const { return m_http.get(); }
  explicit operator bool() const { return m_http != nullptr; }
  int seconds() const { return m_seconds; }
  bool timedOut() const { return m_timedOut; }
  // Why this thread's waits are cut short; nothing while they are not.
  std::optional<QString> cutShort() const { return m_cut ? m_cut->heed() : std::nullopt; }
  bool wasCut() const { return m_wasCut; }

 private:
  // libcups asks this when a slice passed without an answer; 0 ends the wait with a failure.
  static int giveUp(http_t*, void* self) { return static_cast<Connection*>(self)->waitOn() ? 1 : 0; }
  bool waitOn() {
    if (cutShort()) {
      m_wasCut = true;
      return false;
    }
    // Slices in a row are one silence; a longer gap since the last one means the scheduler said
    // something in between (a wait is never cut shorter than the limit, at most a little longer).
    const Clock::time_point now = Clock::now();
    const auto slice = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSliceSeconds));
    if (!m_lastSlice || now - *m_lastSlice > slice + slice / 2) m_silentSince = now - slice;
    m_lastSlice = now;
    if (now - m_silentSince < std::chrono::seconds(m_seconds)) return true;
    m_timedOut = true;
    return false;
  }
  // While it lives the thread waits on the printer service: a stop that cuts it says so.
  const PrintServiceCut::Step m_asking{QStringLiteral("waiting on the printer service"), true};
  std::unique_ptr<http_t, HttpClose> m_http;
  int m_seconds;
  PrintServiceCut* m_cut;  // the calling thread's, which outlives the connection
  bool m_timedOut = false;
  bool m_wasCut = false;
  std::optional<Clock::time_point> m_lastSlice;
  Clock::time_point m_silentSince;
};

// A connection of its own to the scheduler named now: CUPS_SERVER or the client configuration, read
// again each time (libcups keeps the first answer per thread otherwise).
void connectScheduler(Connection& connection) {
  if (connection.cutShort()) return;
  cupsSetServer(nullptr);
  connection.open(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connection.seconds() * 1000, nullptr));
}

// The scheduler as CUPS_SERVER names it: a local socket's path, or the host with its port.
QString schedulerName() {
  const QString server = QString::fromUtf8(cupsServer());
  return server.startsWith(QLatin1Char('/')) ? server : QStringLiteral("%1:%2").arg(server).arg(ippPort());
}

QString silent(const Connection& connection) {
  return QStringLiteral("the printer service did not answer within %1 s").arg(connection.seconds());
}

// A failed request of `queue`: one whose wait ran out or was cut short says so, whatever step it was.
void failIfSilent(const Connection& connection, const QString& queue) {
  if (connection.wasCut()) failed(QStringLiteral("printer queue %1: %2").arg(queue, connection.cutShort().value_or(QString())));
  if (connection.timedOut()) failed(QStringLiteral("printer queue %1: %2").arg(queue, silent(connection)));
}

// libcups keeps no reason of its own for a failed connection (errno is whatever the last address tried left).
QString unreachable() {
  constexpr int32_t kUnreachableText = 3308;  // "the CUPS scheduler %1 cannot be reached (is cupsd running?)"
  return platform::TextServer().GetText(kUnreachableText).arg(schedulerName());
}

void connectOrFail(Connection& http, const QString& queue) {
  if (const std::optional<QString> why = http.cutShort()) failed(QStringLiteral("printer queue %1: %2").arg(queue, *why));
  connectScheduler(http);
  if (!http)
    failed(QStringLiteral("printer queue %1: %2").arg(queue, unreachable()));
}

// Whether the queue can take a job now, and if not, why in words.
void checkReady(const Connection& http, const QString& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.toUtf8().constData());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  const Response response(cupsDoRequest(http.get(), request, "/"));  // takes the request
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    failIfSilent(http, queue);
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) failed(QStringLiteral("printer queue %1 does not exist").arg(queue));
    failed(QStringLiteral("printer queue %1 cannot be asked for its state (%2)").arg(queue, lastReason()));
  }
  const char* said = ippGetString(ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_ZERO), 0, nullptr);
  const QString message = said && *said ? QStringLiteral(": %1").arg(QString::fromUtf8(said)) : QString();
  ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting && !ippGetBoolean(accepting, 0))
    failed(QStringLiteral("printer queue %1 does not accept jobs%2").arg(queue, message));
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  if (state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) failed(QStringLiteral("printer queue %1 is stopped%2").arg(queue, message));
}

}  // namespace

PrintQueue::DefaultQueue PrintQueue::defaultQueue() {
  Connection http;
  if (const std::optional<QString> why = http.cutShort()) return {std::nullopt, *why, true};
  connectScheduler(http);
  // A connection given up for the cut is no unreachable scheduler.
  if (!http) {
    if (const std::optional<QString> why = http.cutShort()) return {std::nullopt, *why, true};
    return {std::nullopt, unreachable()};
  }
  cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
  if (!dest) {
    if (http.wasCut()) return {std::nullopt, http.cutShort().value_or(QString()), true};
    if (http.timedOut()) return {std::nullopt, QStringLiteral("%1 (CUPS scheduler %2)").arg(silent(http), schedulerName())};
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
      return {std::nullopt, QStringLiteral("the CUPS scheduler %1 is not running").arg(schedulerName())};
    return {std::nullopt, QStringLiteral("the CUPS scheduler %1 has no default printer queue").arg(schedulerName())};
  }
  const QString name = QString::fromUtf8(dest->name);
  cupsFreeDests(1, dest);
  return {name, QString()};
}

std::optional<QString> PrintQueue::refusal(const QString& queue) {
  try {
    Connection http;
    connectOrFail(http, queue);
    checkReady(http, queue);
    return std::nullopt;
  } catch (const platform::Error& e) {
    return e.description();
  }
}

std::optional<PrintQueue::Job> PrintQueue::job(const QString& queue, int job, QString& whyUnknown) {
  Connection http;
  try {
    connectOrFail(http, queue);
  } catch (const platform::Error& e) {
    whyUnknown = e.description();
    return std::nullopt;
  }
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.toUtf8().constData());
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const wanted[] = {"job-state", "number-of-documents"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  const Response response(cupsDoRequest(http.get(), request, "/"));  // takes the request
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    try {
      failIfSilent(http, queue);
    } catch (const platform::Error& e) {
      whyUnknown = e.description();
      return std::nullopt;
    }
    // No such job (never made, or dropped from the scheduler's history), or the queue is gone with its jobs.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return Job{};
    whyUnknown = QStringLiteral("printer queue %1 cannot be asked for its job %2 (%3)").arg(queue).arg(job).arg(lastReason());
    return std::nullopt;
  }
  Job seen;
  ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  if (!state) {
    whyUnknown = QStringLiteral("printer queue %1 did not say the state of its job %2").arg(queue).arg(job);
    return std::nullopt;
  }
  switch (ippGetInteger(state, 0)) {
    case IPP_JSTATE_COMPLETED: seen.state = Job::State::Completed; break;
    case IPP_JSTATE_CANCELED: seen.state = Job::State::Cancelled; break;
    case IPP_JSTATE_ABORTED: seen.state = Job::State::Aborted; break;
    default: seen.state = Job::State::Waiting; break;
  }
  if (ipp_attribute_t* documents = ippFindAttribute(response.get(), "number-of-documents", IPP_TAG_INTEGER))
    seen.documents = ippGetInteger(documents, 0);
  return seen;
}

QString PrintQueue::describeJob(const QString& queue, const QString& jobName) {
  return QStringLiteral("the print job %1 on printer queue %2").arg(jobName, queue);
}

int PrintQueue::submit(const QString& queue, const QString& jobName, const QByteArray& pdf, const JobGiven& given) {
  QByteArray document = pdf;
  QBuffer buffer(&document);
  buffer.open(QIODevice::ReadOnly);
  return submit(queue, jobName, buffer, given);
}

int PrintQueue::submit(const QString& queue, const QString& jobName, QIODevice& pdf, const JobGiven& given) {
  Connection http;
  connectOrFail(http, queue);
  checkReady(http, queue);
  const QByteArray name = queue.toUtf8();
  const QByteArray title = jobName.toUtf8();
  const int job = cupsCreateJob(http.get(), name.constData(), title.constData(), 0, nullptr);
  if (job <= 0) {
    failIfSilent(http, queue);
    failed(QStringLiteral("%1 was refused: %2").arg(describeJob(queue, jobName), lastReason()));
  }
  if (given) given(job);
  // From here a job exists: one whose document did not go in whole is cancelled, not left to print cut.
  // A scheduler that stopped answering is not asked again (that would wait once more); its job, if it
  // ever wakes, holds no whole document and is not printed.
  const auto abandon = [&]() {
    failIfSilent(http, queue);
    const QString reason = lastReason();
    cupsCancelJob2(http.get(), name.constData(), job, 1);
    failed(QStringLiteral("%1 was not taken whole and is cancelled: %2").arg(describeJob(queue, jobName), reason));
  };
  if (cupsStartDocument(http.get(), name.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
    abandon();
  // The document goes in a part at a time: a long printout is never held whole.
  constexpr qint64 kPart = 1 << 20;
  while (!pdf.atEnd()) {
    const QByteArray part = pdf.read(kPart);
    if (part.isEmpty()) {
      cupsCancelJob2(http.get(), name.constData(), job, 1);
      failed(QStringLiteral("%1 was not taken whole and is cancelled: its document could not be read: %2")
                 .arg(describeJob(queue, jobName), pdf.errorString()));
    }
    if (cupsWriteRequestData(http.get(), part.constData(), static_cast<size_t>(part.size())) != HTTP_STATUS_CONTINUE) {
      if (!http.timedOut()) cupsFinishDocument(http.get(), name.constData());
      abandon();
    }
  }
  if (cupsFinishDocument(http.get(), name.constData()) > IPP_STATUS_OK_CONFLICTING) abandon();
  return job;
}

}  // namespace reporting
