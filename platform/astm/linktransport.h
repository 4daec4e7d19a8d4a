#pragma once
// What the link runs over: moves bytes and nothing else, so one protocol core serves a serial
// line (through the serial wrapper) or a socket. Used from the link's own thread only.
#include <QByteArray>
#include <QString>

namespace platform::astm {

class LinkTransport {
 public:
  virtual ~LinkTransport() = default;
  // Opens when not open; false with lastError() when it cannot.
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Raises platform::Error when the bytes cannot go out.
  virtual void write(const QByteArray& bytes) = 0;
  // What has arrived, without blocking.
  virtual QByteArray read() = 0;
  // Blocks until bytes may have arrived or timeoutMs passed.
  virtual void wait(int timeoutMs) = 0;
  virtual QString lastError() const = 0;
  virtual QString name() const = 0;
};

}  // namespace platform::astm
