// The same link over TCP: a session with a peer that answers by hand on a local socket, and a
// peer that hangs up.
#include "platform/astm/astmsingletons.h"
#include "platform/astm/linktext.h"
#include "platform/astm/tcptransport.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform::astm;

namespace {

// Plays the LIS end by hand. It binds to loopback with port 0, so the system chooses a free port,
// which getsockname then reads back.
class LocalPeer {
 public:
  LocalPeer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 1);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~LocalPeer() {
    hangUp();
    ::close(m_listen);
  }
  uint16_t port() const { return m_port; }
  // Returns false when nothing connects within timeoutMs or when accept fails.
  bool accept(int timeoutMs) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    m_peer = ::accept(m_listen, nullptr, nullptr);
    return m_peer >= 0;
  }
  // Stops at the end marker, a poll timeout, a hang-up or an error. The timeout restarts on each
  // wait, and the partial bytes are returned, so callers check endsWith.
  QByteArray readUntil(const QByteArray& end, int timeoutMs) {
    QByteArray got;
    while (!got.endsWith(end)) {
      pollfd p{m_peer, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) break;
      char c[256];
      const ssize_t n = ::recv(m_peer, c, sizeof c, 0);
      if (n <= 0) break;
      got.append(c, n);
    }
    return got;
  }
  // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE.
  void send(const QByteArray& bytes) { ::send(m_peer, bytes.constData(), bytes.size(), MSG_NOSIGNAL); }
  // Setting -1 makes a second call, such as the one in the destructor, do nothing.
  void hangUp() {
    if (m_peer >= 0) ::close(m_peer);
    m_peer = -1;
  }

 private:
  int m_listen = -1;
  int m_peer = -1;
  uint16_t m_port = 0;
};

TEST(TcpTransport, ASessionRunsOverASocketAndAHangUpEndsIt) {
  // Reset before and after the test so the singletons start fresh and leave nothing behind.
  ASTMSingletons::resetForTests();
  LocalPeer peer;
  {
    ASTMSingletons layer;
    layer.Link()->attachTransport(std::make_unique<TcpTransport>(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(peer.accept(5000));
    // Answers ENQ with ACK on its own thread while the main thread blocks in EstablishSession.
    std::thread lis([&] {
      if (peer.readUntil(LinkText::bytes("<ENQ>"), 5000).endsWith(LinkText::bytes("<ENQ>")))
        peer.send(LinkText::bytes("<ACK>"));
    });
    EXPECT_TRUE(layer.Session()->EstablishSession());
    lis.join();
    // The LIS hangs up while the workstation holds the line: the message cannot get through.
    peer.hangUp();
    // After the hang-up, sending results must end the session.
    layer.RecordManager()->TransmitResults(RecordDictionary::create());
    EXPECT_FALSE(layer.Session()->isEstablished());
  }
  ASTMSingletons::resetForTests();
}

}  // namespace
