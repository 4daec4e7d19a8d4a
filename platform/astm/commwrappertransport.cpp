/*
 * Adapts the serial wrapper to the link transport, carrying bytes as Latin-1 text so that each
 * byte maps to one character and back unchanged.
 */
#include "platform/astm/commwrappertransport.h"

#include <thread>

namespace platform::astm {

bool CommWrapperTransport::open() { return m_wrapper->isOpen() || m_wrapper->OpenPort(); }

void CommWrapperTransport::close() { m_wrapper->ClosePort(); }

void CommWrapperTransport::write(const QByteArray& bytes) { m_wrapper->SendText(QString::fromLatin1(bytes)); }

QByteArray CommWrapperTransport::read() {
  if (!m_wrapper->isOpen()) return {};
  return m_wrapper->ReceivedText().toLatin1();
}

void CommWrapperTransport::wait(int timeoutMs) {
  // With the port closed there is nothing to wait on, so the thread sleeps out the timeout instead
  // of spinning in its polling.
  if (m_wrapper->isOpen())
    m_wrapper->waitForInput(timeoutMs);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

QString CommWrapperTransport::name() const {
  return m_wrapper->PortSettings().devicePath();
}

}  // namespace platform::astm
