// A CUPS scheduler that takes a request and then never answers: a print gives up after the wait limit
// (VL_PRINT_SERVICE_WAIT shortens it here) with a printing error that names the queue and the silence,
// and the report stays owed.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/reporting/printerchoice.h"
#include "reports/docuforgeerrors.h"
#include "reports/reportmanager.h"
#include "reports/tests/reportfixture.h"

namespace docuforge {
namespace {

constexpr const char* kQueue = "VLSILENT";

QByteArray ippString(char tag, const QByteArray& name, const QByteArray& value) {
  QByteArray attribute(1, tag);
  attribute += char(name.size() >> 8) + QByteArray(1, char(name.size() & 0xff)) + name;
  attribute += char(value.size() >> 8) + QByteArray(1, char(value.size() & 0xff)) + value;
  return attribute;
}

// The answer of a scheduler that knows one idle queue, kQueue, accepting jobs: enough for the question
// of the default queue, whichever way libcups asks it.
QByteArray oneQueueAnswer(const QByteArray& requestId) {
  QByteArray body = QByteArray::fromHex("02000000") + requestId;
  body += char(0x01);  // operation attributes
  body += ippString(0x47, "attributes-charset", "utf-8");
  body += ippString(0x48, "attributes-natural-language", "en");
  body += char(0x04);  // printer attributes
  body += ippString(0x42, "printer-name", kQueue);
  body += ippString(0x45, "printer-uri-supported", QByteArray("ipp://localhost/printers/") + kQueue);
  body += ippString(0x23, "printer-state", QByteArray::fromHex("00000003"));  // idle
  body += ippString(0x22, "printer-is-accepting-jobs", QByteArray::fromHex("01"));
  body += char(0x03);  // end of attributes
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A scheduler on 127.0.0.1, one request a connection: when `answering`, it answers the questions for the
// default queue and a queue's state with oneQueueAnswer(); any other request (the new job), and every
// request when not `answering`, it takes without ever answering. It runs on a thread of its own, as the
// print under test blocks the test's thread.
class SilentScheduler {
 public:
  explicit SilentScheduler(bool answering) : m_answering(answering) {
    m_thread.reset(QThread::create([this] { serve(); }));
    m_thread->start();
    while (m_port.load() == 0) QThread::yieldCurrentThread();
  }
  ~SilentScheduler() {
    m_stop = true;
    m_thread->wait();
  }
  SilentScheduler(const SilentScheduler&) = delete;
  SilentScheduler& operator=(const SilentScheduler&) = delete;

  // 0 when the listener could not be opened.
  int port() const { return std::max(m_port.load(), 0); }
  // The requests taken and never answered.
  int unanswered() const { return m_unanswered.load(); }

 private:
  void serve() {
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
      const QByteArray operation = body.mid(2, 2).toHex();
      if (m_answering && (operation == "4001" || operation == "000b")) {  // CUPS-Get-Default, Get-Printer-Attributes
        socket->write(oneQueueAnswer(body.mid(4, 4)));
        socket->waitForBytesWritten(10000);
        socket->disconnectFromHost();
      } else {
        ++m_unanswered;
      }
      held.push_back(std::move(socket));  // a silent one stays open until the end
    }
  }

  // The IPP body of the connection's request.
  QByteArray readRequest(QTcpSocket& socket) {
    QByteArray request;
    qsizetype headerEnd = -1;
    while (headerEnd < 0 && !m_stop && socket.state() == QAbstractSocket::ConnectedState) {
      socket.waitForReadyRead(100);
      request += socket.readAll();
      headerEnd = request.indexOf("\r\n\r\n");
    }
    if (headerEnd < 0) return {};
    const QByteArray header = request.left(headerEnd).toLower();
    if (header.contains("expect: 100-continue")) {
      socket.write("HTTP/1.1 100 Continue\r\n\r\n");
      socket.waitForBytesWritten(10000);
    }
    const qsizetype lengthAt = header.indexOf("content-length:");
    const qsizetype lengthEnd = header.indexOf('\r', lengthAt);
    const int length = lengthAt < 0 ? 8 : header.mid(lengthAt + 15, lengthEnd < 0 ? -1 : lengthEnd - lengthAt - 15).trimmed().toInt();
    QByteArray body = request.mid(headerEnd + 4);
    while (body.size() < length && !m_stop && socket.state() == QAbstractSocket::ConnectedState) {
      socket.waitForReadyRead(100);
      body += socket.readAll();
    }
    return body;
  }

  const bool m_answering;
  std::unique_ptr<QThread> m_thread;
  std::atomic<int> m_port{0};
  std::atomic<int> m_unanswered{0};
  std::atomic<bool> m_stop{false};
};

TEST(SilentCupsScheduler, APrintGivesUpWithAPrintingErrorAndTheReportStaysOwed) {
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 1"));
  const int sample = data.patient(QStringLiteral("Silent"), 1, {1});
  SilentScheduler scheduler(true);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(scheduler.port()));
  // Nothing of the machine's own choice of queue in the way.
  const platform::testing::EnvironmentVariable lpdest("LPDEST", kQueue);
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "2");

  const std::optional<reporting::PrintDestination> chosen = reporting::PrinterChoice::current();
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->kind, reporting::PrintDestination::Kind::Queue) << reporting::PrinterChoice::describe(*chosen).toStdString();
  ASSERT_EQ(chosen->name, QString::fromLatin1(kQueue));

  ReportManager manager;
  std::vector<int32_t> told;
  manager.SetSamplesWritten([&](globals::enumReportName, const std::vector<int32_t>& ids) { told = ids; });
  const platform::Error error =
      platform::testing::expectedError([&] { manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  EXPECT_TRUE(error.source().contains(QStringLiteral("printer queue VLSILENT: the printer service did not answer within 2 s")))
      << error.source().toStdString();
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(scheduler.unanswered(), 1);  // the new job, given up on
}

// Silent to the question of the default queue as well: the choice of printer gives up on it and falls
// back to the folder "printouts", saying why.
TEST(SilentCupsScheduler, TheChoiceOfPrinterGivesUpAndFallsBackToPrintouts) {
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  SilentScheduler scheduler(false);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const QByteArray address = "127.0.0.1:" + QByteArray::number(scheduler.port());
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", address);
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "1");

  const std::optional<reporting::PrintDestination> chosen = reporting::PrinterChoice::current();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->kind, reporting::PrintDestination::Kind::Folder);
  EXPECT_EQ(QFileInfo(chosen->name).fileName(), QStringLiteral("printouts"));
  EXPECT_TRUE(reporting::PrinterChoice::describe(*chosen).endsWith(
      QStringLiteral("(no printer queue: the printer service did not answer within 1 s (CUPS scheduler %1))").arg(QString::fromLatin1(address))))
      << reporting::PrinterChoice::describe(*chosen).toStdString();
  EXPECT_EQ(scheduler.unanswered(), 1);
}

}  // namespace
}  // namespace docuforge
