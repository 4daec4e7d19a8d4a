#include "platform/reporting/printqueue.h"

#include <cups/cups.h>

#include <memory>

#include "platform/core/error.h"
#include "platform/reporting/kiterrors.h"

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
using Connection = std::unique_ptr<http_t, HttpClose>;
using Response = std::unique_ptr<ipp_t, IppDelete>;

// A connection of its own to the scheduler named now: CUPS_SERVER or the client configuration, read
// again each time (libcups keeps the first answer per thread otherwise).
Connection connectScheduler() {
  cupsSetServer(nullptr);
  return Connection(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
}

QString schedulerName() { return QString::fromUtf8(cupsServer()); }

// libcups keeps no reason of its own for a failed connection (errno is whatever the last address tried left).
QString unreachable() { return QStringLiteral("the CUPS scheduler %1 cannot be reached (is cupsd running?)").arg(schedulerName()); }

Connection connectOrFail(const QString& queue) {
  Connection http = connectScheduler();
  if (!http)
    failed(QStringLiteral("printer queue %1: %2").arg(queue, unreachable()));
  return http;
}

// Whether the queue can take a job now, and if not, why in words.
void checkReady(http_t* http, const QString& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.toUtf8().constData());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  const Response response(cupsDoRequest(http, request, "/"));  // takes the request
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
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
  const Connection http = connectScheduler();
  if (!http) return {std::nullopt, unreachable()};
  cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
  if (!dest) {
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
      return {std::nullopt, QStringLiteral("the CUPS scheduler %1 is not running").arg(schedulerName())};
    return {std::nullopt, QStringLiteral("the CUPS scheduler %1 has no default printer queue").arg(schedulerName())};
  }
  const QString name = QString::fromUtf8(dest->name);
  cupsFreeDests(1, dest);
  return {name, QString()};
}

QString PrintQueue::describeJob(const QString& queue, const QString& jobName) {
  return QStringLiteral("the print job %1 on printer queue %2").arg(jobName, queue);
}

int PrintQueue::submit(const QString& queue, const QString& jobName, const QByteArray& pdf) {
  const Connection http = connectOrFail(queue);
  checkReady(http.get(), queue);
  const QByteArray name = queue.toUtf8();
  const QByteArray title = jobName.toUtf8();
  const int job = cupsCreateJob(http.get(), name.constData(), title.constData(), 0, nullptr);
  if (job <= 0) failed(QStringLiteral("%1 was refused: %2").arg(describeJob(queue, jobName), lastReason()));
  // From here a job exists: one whose document did not go in whole is cancelled, not left to print cut.
  const auto abandon = [&](const QString& reason) {
    cupsCancelJob2(http.get(), name.constData(), job, 1);
    failed(QStringLiteral("%1 was not taken whole and is cancelled: %2").arg(describeJob(queue, jobName), reason));
  };
  if (cupsStartDocument(http.get(), name.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
    abandon(lastReason());
  if (cupsWriteRequestData(http.get(), pdf.constData(), static_cast<size_t>(pdf.size())) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(http.get(), name.constData());
    abandon(lastReason());
  }
  if (cupsFinishDocument(http.get(), name.constData()) > IPP_STATUS_OK_CONFLICTING) abandon(lastReason());
  return job;
}

}  // namespace reporting
