#include "platform/serial/testfilelink.h"

#include "platform/serial/serialerror.h"

#include <chrono>
#include <thread>

namespace platform::serial {

namespace {
constexpr int kFilePollMs = 5;
}

void TestFileLink::open() {
  close();
  // Either file may be left unnamed: that direction is then simply not used.
  if (!m_input.fileName().isEmpty() && !m_input.open(QIODevice::ReadOnly)) {
    throw SerialError::make(SerialError::OpenFailed,
                            QStringLiteral("Cannot open %1: %2").arg(m_input.fileName(), m_input.errorString()));
  }
  if (!m_output.fileName().isEmpty() && !m_output.open(QIODevice::WriteOnly | QIODevice::Append)) {
    m_input.close();
    throw SerialError::make(SerialError::OpenFailed,
                            QStringLiteral("Cannot open %1: %2").arg(m_output.fileName(), m_output.errorString()));
  }
  m_open = true;
}

void TestFileLink::close() {
  m_input.close();
  m_output.close();
  m_open = false;
}

void TestFileLink::readAvailable(QByteArray& into) {
  if (!m_input.isOpen()) return;
  // The file may have grown since the last read: read from the kept position to its end.
  into.append(m_input.readAll());
}

void TestFileLink::write(const QByteArray& bytes) {
  if (!m_open) throw SerialError::make(SerialError::NotOpen, QStringLiteral("The port is not open"));
  if (!m_output.isOpen()) return;
  if (m_output.write(bytes) != bytes.size() || !m_output.flush()) {
    throw SerialError::make(SerialError::WriteFailed,
                            QStringLiteral("Writing %1 failed: %2").arg(m_output.fileName(), m_output.errorString()));
  }
}

void TestFileLink::waitReadable(int timeoutMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < kFilePollMs ? timeoutMs : kFilePollMs));
}

}  // namespace platform::serial
