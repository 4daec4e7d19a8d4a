/*
 * A random-access QIODevice that keeps its bytes in a QByteArray until a write passes memoryLimit,
 * then in a QTemporaryFile. QIODevice's pos() is the one position, and each read or write first
 * seeks the file to it when the two differ.
 */
#include "platform/reporting/spillingbuffer.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

namespace reporting {

SpillingBuffer::SpillingBuffer(qint64 memoryLimit) : m_memoryLimit(memoryLimit) {
  // Unbuffered, so every read and write reaches readData and writeData at pos() with no copy held
  // by QIODevice.
  QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

SpillingBuffer::~SpillingBuffer() = default;

qint64 SpillingBuffer::size() const { return m_file ? m_file->size() : m_memory.size(); }

bool SpillingBuffer::seek(qint64 position) {
  if (position < 0) return false;
  return QIODevice::seek(position);
}

// Keeps the first reason only, and returns -1 so writes can return it directly.
qint64 SpillingBuffer::fail(const QString& reason) {
  if (m_failure.isEmpty()) m_failure = reason;
  setErrorString(m_failure);
  return -1;
}

bool SpillingBuffer::spill() {
  m_file = std::make_unique<QTemporaryFile>();
  if (!m_file->open()) return fail(m_file->errorString()) >= 0;
  if (m_file->write(m_memory) != m_memory.size()) return fail(m_file->errorString()) >= 0;
  m_memory = QByteArray();
  return true;
}

bool SpillingBuffer::flush() {
  if (!m_failure.isEmpty()) return false;
  if (m_file && !m_file->flush()) return fail(m_file->errorString()) >= 0;
  return true;
}

qint64 SpillingBuffer::writeData(const char* data, qint64 size) {
  if (!m_failure.isEmpty()) return -1;
  const qint64 at = pos();
  // With a limit of 1000, 200 bytes at 900 reach 1100 and spill; a write ending at exactly 1000
  // stays in memory.
  if (!m_file && at + size > m_memoryLimit && !spill()) return -1;
  if (m_file) {
    if (m_file->pos() != at && !m_file->seek(at)) return fail(m_file->errorString());
    if (m_file->write(data, size) != size) return fail(m_file->errorString());
    return size;
  }
  if (at > m_memory.size()) m_memory.append(at - m_memory.size(), '\0');  // past the end, as a file fills the gap
  if (at == m_memory.size()) {
    m_memory.append(data, size);
  } else {
    // Overwrites in place, lengthening the array when the write runs past its end.
    if (at + size > m_memory.size()) m_memory.resize(at + size);
    std::memcpy(m_memory.data() + at, data, static_cast<size_t>(size));
  }
  return size;
}

qint64 SpillingBuffer::readData(char* data, qint64 maxSize) {
  const qint64 at = pos();
  if (m_file) {
    const qint64 count = m_file->pos() == at || m_file->seek(at) ? m_file->read(data, maxSize) : -1;
    if (count < 0) setErrorString(m_file->errorString());
    return count;
  }
  // Past the end this is 0, the end of data, not an error.
  const qint64 count = std::clamp<qint64>(m_memory.size() - at, 0, maxSize);
  if (count > 0) std::memcpy(data, m_memory.constData() + at, static_cast<size_t>(count));
  return count;
}

}  // namespace reporting
