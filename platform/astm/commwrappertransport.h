#pragma once
// The link over the serial wrapper. The wrapper is driven by polling from the link's thread: that
// thread has no Qt event loop, so the wrapper raises no data events of its own there.
#include "platform/astm/linktransport.h"
#include "platform/serial/commwrapper.h"

#include <memory>

namespace platform::astm {

class CommWrapperTransport : public LinkTransport {
 public:
  explicit CommWrapperTransport(std::shared_ptr<serial::CommWrapper> wrapper) : m_wrapper(std::move(wrapper)) {}

  bool open() override;
  void close() override;
  bool isOpen() const override { return m_wrapper->isOpen(); }
  void write(const QByteArray& bytes) override;
  QByteArray read() override;
  void wait(int timeoutMs) override;
  QString lastError() const override { return m_wrapper->lastError(); }
  QString name() const override;

 private:
  std::shared_ptr<serial::CommWrapper> m_wrapper;
};

}  // namespace platform::astm
