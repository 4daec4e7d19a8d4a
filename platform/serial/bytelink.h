#pragma once
// One end of the wrapper's line: a serial device or a pair of test files. The wrapper keeps the
// buffering and the events; a link only moves bytes.
#include <QByteArray>

namespace platform::serial {

class ByteLink {
 public:
  virtual ~ByteLink() = default;
  // Raises platform::Error when the link cannot be opened.
  virtual void open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Appends the bytes waiting now without blocking. Raises platform::Error when the line failed;
  // the link is closed then.
  virtual void readAvailable(QByteArray& into) = 0;
  // Writes every byte or raises platform::Error.
  virtual void write(const QByteArray& bytes) = 0;
  // Blocks for at most timeoutMs or until bytes may be waiting.
  virtual void waitReadable(int timeoutMs) = 0;
  // A descriptor that turns readable when bytes arrive, or -1 when the link must be polled.
  virtual int notifyDescriptor() const = 0;
};

}  // namespace platform::serial
