/*
 * A fake CUPS scheduler for tests. serve runs on its own thread and takes one connection at a
 * time. readRequest reads the HTTP request and returns its IPP body; serve takes the operation and
 * request id from that body and builds a reply with the encoders here, or sends none. Counters and
 * flags shared with the test's thread are atomics, m_printed is guarded by m_mutex, and only serve
 * touches m_jobs and m_nextJob.
 */
#include "platform/reporting/testing/silentcupsscheduler.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <optional>
#include <vector>

namespace reporting::testing {

namespace {

// Big-endian 16 bits, as IPP writes lengths: 300 gives the bytes 0x01 0x2C.
QByteArray twoBytes(qsizetype n) { return QByteArray(1, char((n >> 8) & 0xff)) + QByteArray(1, char(n & 0xff)); }

// One attribute: tag byte, name length, name, value length, value.
QByteArray attribute(char tag, const QByteArray& name, const QByteArray& value) {
  return QByteArray(1, tag) + twoBytes(name.size()) + name + twoBytes(value.size()) + value;
}

// Big-endian 32 bits: 9 gives 00 00 00 09.
QByteArray fourBytes(int n) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = char((n >> (24 - 8 * i)) & 0xff);
  return bytes;
}

// Connection: close with the exact length lets the client read the body and finish, one request
// per connection.
QByteArray httpAnswer(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Every answer echoes the request's four-byte id so the client can match it.
QByteArray operationGroup(const QByteArray& requestId) {
  return QByteArray::fromHex("02000000") + requestId + char(0x01) + attribute(0x47, "attributes-charset", "utf-8") +
         attribute(0x48, "attributes-natural-language", "en");
}

// The answer for the default queue and a queue's state: one queue accepting jobs, idle or stopped.
QByteArray oneQueueAnswer(const QByteArray& requestId, bool stopped) {
  QByteArray body = operationGroup(requestId);
  body += char(0x04);  // printer attributes
  body += attribute(0x42, "printer-name", SilentCupsScheduler::kQueue);
  body += attribute(0x45, "printer-uri-supported", QByteArray("ipp://localhost/printers/") + SilentCupsScheduler::kQueue);
  body += attribute(0x23, "printer-state", QByteArray::fromHex(stopped ? "00000005" : "00000003"));
  body += attribute(0x22, "printer-is-accepting-jobs", QByteArray::fromHex("01"));
  body += char(0x03);
  return httpAnswer(body);
}

QByteArray jobAnswer(const QByteArray& requestId, int job) {
  QByteArray body = operationGroup(requestId);
  body += char(0x02);  // job attributes
  body += attribute(0x21, "job-id", fourBytes(job));
  body += attribute(0x23, "job-state", fourBytes(3));  // pending
  body += char(0x03);
  return httpAnswer(body);
}

// The answer to Get-Job-Attributes: the job's state and its number of documents alone, as Debian 12's
// scheduler lists a job a while after it completed; or that there is no such job.
QByteArray jobStateAnswer(const QByteArray& requestId, std::optional<bool> whole) {
  if (!whole) {
    QByteArray body = QByteArray::fromHex("02000406") + requestId + char(0x01) + attribute(0x47, "attributes-charset", "utf-8") +
                      attribute(0x48, "attributes-natural-language", "en");
    body += char(0x03);
    return httpAnswer(body);
  }
  QByteArray body = operationGroup(requestId);
  body += char(0x02);  // job attributes
  body += attribute(0x23, "job-state", fourBytes(*whole ? 9 : 3));  // completed, or pending
  body += attribute(0x21, "number-of-documents", fourBytes(*whole ? 1 : 0));
  body += char(0x03);
  return httpAnswer(body);
}

// The text value of the attribute `name` in an IPP request.
QByteArray textValue(const QByteArray& body, const QByteArray& name) {
  // Finds the first place the name appears with its two-byte length before it, then reads the
  // value's two-byte length after the name; "job-id" is sought as 00 06 "job-id". Gives nothing
  // when the name is absent or the bytes are cut short.
  const qsizetype at = body.indexOf(twoBytes(name.size()) + name);
  if (at < 0) return {};
  const qsizetype lengthAt = at + 2 + name.size();
  if (lengthAt + 2 > body.size()) return {};
  const int length = (uchar(body[lengthAt]) << 8) | uchar(body[lengthAt + 1]);
  return body.mid(lengthAt + 2, length);
}

// The integer value of the attribute `name` in an IPP request.
int integerValue(const QByteArray& body, const QByteArray& name) {
  const QByteArray value = textValue(body, name);
  // Gives 0 when the value is missing or not four bytes; job numbers start at 1, so 0 matches no
  // job.
  if (value.size() != 4) return 0;
  return (uchar(value[0]) << 24) | (uchar(value[1]) << 16) | (uchar(value[2]) << 8) | uchar(value[3]);
}

}  // namespace

SilentCupsScheduler::SilentCupsScheduler(bool answering) : m_answering(answering) {
  // serve's thread sets m_port once, to the port or to -1 when listening failed, and the
  // constructor waits for that, so address() is ready on return.
  m_thread.reset(QThread::create([this] { serve(); }));
  m_thread->start();
  while (m_port.load() == 0) QThread::yieldCurrentThread();
}

SilentCupsScheduler::~SilentCupsScheduler() {
  // serve checks m_stop between waits of at most 100 ms, so the thread ends soon after and wait
  // returns.
  m_stop = true;
  m_thread->wait();
}

// -1 from a failed listen reads as 0.
int SilentCupsScheduler::port() const { return std::max(m_port.load(), 0); }

QByteArray SilentCupsScheduler::address() const { return "127.0.0.1:" + QByteArray::number(port()); }

QStringList SilentCupsScheduler::printedJobs() const {
  const std::lock_guard lock(m_mutex);
  return m_printed;
}

void SilentCupsScheduler::serve() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    m_port = -1;
    return;
  }
  m_port = server.serverPort();
  std::vector<std::unique_ptr<QTcpSocket>> held;
  while (!m_stop) {
    if (!server.waitForNewConnection(100)) continue;
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    const QByteArray body = readRequest(*socket);
    // The IPP body starts with two version bytes, two operation bytes and a four-byte request id.
    // A request that never arrived gives empty values and gets no answer.
    const QByteArray operation = body.mid(2, 2).toHex();
    const QByteArray requestId = body.mid(4, 4);
    QByteArray answer;
    if (m_answering && (operation == "4001" || operation == "000b")) {  // CUPS-Get-Default, Get-Printer-Attributes
      answer = oneQueueAnswer(requestId, m_stopped);
      ++m_questions;
    } else if (m_answering && m_takeJobs && operation == "0005") {  // Create-Job
      const int job = m_nextJob++;
      m_jobs[job] = Job{QString::fromUtf8(textValue(body, "job-name")), false};
      answer = jobAnswer(requestId, job);
    } else if (m_answering && m_takeJobs && operation == "0006") {  // Send-Document, its document whole
      const int job = integerValue(body, "job-id");
      {
        const std::lock_guard lock(m_mutex);
        // Recorded under the mutex, since printedJobs reads it on the test's thread.
        m_printed << m_jobs[job].name;
      }
      m_jobs[job].whole = true;
      answer = jobAnswer(requestId, job);
    } else if (m_answering && operation == "0009") {  // Get-Job-Attributes
      const auto job = m_jobs.find(integerValue(body, "job-id"));
      // A number never given, or an id that could not be read (0), gets the no-such-job answer.
      answer = jobStateAnswer(requestId, job == m_jobs.end() ? std::nullopt : std::optional<bool>(job->second.whole));
    }
    if (answer.isEmpty()) {
      // Anything without an answer is counted here, including an unknown operation or a request
      // that never came whole.
      ++m_unanswered;
    } else {
      socket->write(answer);
      socket->waitForBytesWritten(10000);
      socket->disconnectFromHost();
    }
    held.push_back(std::move(socket));  // a silent one stays open until the end
  }
}

QByteArray SilentCupsScheduler::readRequest(QTcpSocket& socket) {
  QByteArray request;
  qsizetype headerEnd = -1;
  // Reads until the blank line that ends the HTTP header, giving up when the peer closes or the
  // scheduler stops.
  while (headerEnd < 0 && !m_stop && socket.state() == QAbstractSocket::ConnectedState) {
    socket.waitForReadyRead(100);
    request += socket.readAll();
    headerEnd = request.indexOf("\r\n\r\n");
  }
  if (headerEnd < 0) return {};
  const QByteArray header = request.left(headerEnd).toLower();
  // A client that asks to continue gets 100 Continue before it sends the body.
  if (header.contains("expect: 100-continue")) {
    socket.write("HTTP/1.1 100 Continue\r\n\r\n");
    socket.waitForBytesWritten(10000);
  }
  QByteArray body = request.mid(headerEnd + 4);
  const auto more = [&] {
    socket.waitForReadyRead(100);
    body += socket.readAll();
  };
  if (header.contains("transfer-encoding: chunked")) {
    // A document: read to its last, empty chunk, and answer the IPP request that leads it.
    while (!body.contains("\r\n0\r\n\r\n") && !body.startsWith("0\r\n\r\n") && !m_stop &&
           socket.state() == QAbstractSocket::ConnectedState)
      more();
    QByteArray plain;
    // Undoes the chunked encoding: "5\r\nhello\r\n0\r\n\r\n" gives "hello". Each step skips the
    // size line, the chunk and its CRLF, and a zero or unreadable size ends it.
    for (qsizetype at = 0;;) {
      const qsizetype lineEnd = body.indexOf("\r\n", at);
      if (lineEnd < 0) break;
      bool ok = false;
      const qsizetype size = body.mid(at, lineEnd - at).trimmed().toLongLong(&ok, 16);
      if (!ok || size == 0) break;
      plain += body.mid(lineEnd + 2, size);
      at = lineEnd + 2 + size + 2;
    }
    return plain;
  }
  const qsizetype lengthAt = header.indexOf("content-length:");
  const qsizetype lengthEnd = header.indexOf('\r', lengthAt);
  // Without a Content-Length it waits for 8 bytes, enough for the operation and request id that
  // serve reads.
  const int length = lengthAt < 0 ? 8 : header.mid(lengthAt + 15, lengthEnd < 0 ? -1 : lengthEnd - lengthAt - 15).trimmed().toInt();
  while (body.size() < length && !m_stop && socket.state() == QAbstractSocket::ConnectedState) more();
  return body;
}

}  // namespace reporting::testing
