#pragma once
// The line under the record layer: which port it uses, its control characters, its log.
#include "platform/astm/linktimers.h"
#include "platform/serial/commwrapper.h"

#include <QString>
#include <memory>

namespace platform::astm {

class LinkWorker;
class LinkTransport;

class ASTMLink {
 public:
  explicit ASTMLink(LinkWorker& worker) : m_worker(worker) {}

  // ACK, NAK, ENQ, EOT, ETX, STX, CR, LF in this order; each a control code (0 to 31), all
  // different. Raises AstmError::InvalidArgument otherwise.
  void SetControlCharacters(int32_t nAck, int32_t nNak, int32_t nEnq, int32_t nEot, int32_t nEtx, int32_t nStx,
                            int32_t nCr, int32_t nLf);
  // The link uses the wrapper from now on and opens its port when it is not open. The second
  // argument is kept for the callers' sake and not used.
  void AttachPort(const std::shared_ptr<serial::CommWrapper>& objWrapper, int32_t lReserved);
  // Any other transport (a socket), for the same protocol.
  void attachTransport(std::unique_ptr<LinkTransport> transport);
  // Also when nothing is attached, without failing.
  void DetachPort();
  // Before DetachPort at a stop (after ASTMSession::cancelCalls, from which the LIS's ENQ is refused): a
  // message the LIS is sending is taken to its end first, within the timers' stopFinish; its later frames
  // are refused, and the call returns within stopLimit whatever the LIS does.
  void finishReception();
  // A path switches the log on, the empty text off. Raises AstmError::InvalidArgument when the
  // file cannot be opened.
  void setLogFilePath(const QString& sPath);
  QString LogFilePath() const;
  // A line of the caller's own in the log, while the log is on.
  void logEvent(const QString& text);

  void setTimers(const LinkTimers& timers);
  LinkTimers timers() const;

 private:
  LinkWorker& m_worker;
};

}  // namespace platform::astm
