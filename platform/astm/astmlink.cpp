/*
 * ASTMLink is a thin front over a LinkWorker held by reference and stores no state of its own.
 * Each setter checks its argument, raises AstmError::InvalidArgument with an "ASTMLink::" source
 * when the check fails, and otherwise passes the value to the worker. Control codes are packed
 * into a ControlCharacters value. A serial CommWrapper is wrapped in a CommWrapperTransport before
 * it is attached. Timers, the log and finishing a reception go straight to the worker.
 */
#include "platform/astm/astmlink.h"

#include "platform/astm/astmerror.h"
#include "platform/astm/commwrappertransport.h"
#include "platform/astm/linkworker.h"

#include <set>

namespace platform::astm {

namespace {
const QString kSource = QStringLiteral("ASTMLink");
}

void ASTMLink::SetControlCharacters(int32_t nAck, int32_t nNak, int32_t nEnq, int32_t nEot, int32_t nEtx,
                                    int32_t nStx, int32_t nCr, int32_t nLf) {
  // Every code is checked before the worker is touched, so a bad set leaves the old characters in
  // place. Code 23 is refused. A repeat fails on the set insert: with CR and LF both 13, the
  // second insert returns false and the call throws.
  const int32_t all[] = {nAck, nNak, nEnq, nEot, nEtx, nStx, nCr, nLf};
  std::set<int32_t> seen;
  for (const int32_t c : all) {
    if (c < 0 || c > 31 || c == 23 || !seen.insert(c).second) {
      throw AstmError::make(AstmError::InvalidArgument, kSource + QStringLiteral("::SetControlCharacters"),
                            QStringLiteral("Control characters must be different codes from 0 to 31 other than ETB"));
    }
  }
  // Each value was checked to lie in 0..31, so the narrowing to char keeps it unchanged.
  ControlCharacters cc;
  cc.ack = static_cast<char>(nAck);
  cc.nak = static_cast<char>(nNak);
  cc.enq = static_cast<char>(nEnq);
  cc.eot = static_cast<char>(nEot);
  cc.etx = static_cast<char>(nEtx);
  cc.stx = static_cast<char>(nStx);
  cc.cr = static_cast<char>(nCr);
  cc.lf = static_cast<char>(nLf);
  m_worker.setControlCharacters(cc);
}

void ASTMLink::AttachPort(const std::shared_ptr<serial::CommWrapper>& objWrapper, int32_t lReserved) {
  (void)lReserved;
  // A null wrapper throws before the worker is reached, so the transport already attached stays in
  // use.
  if (!objWrapper) {
    throw AstmError::make(AstmError::InvalidArgument, kSource + QStringLiteral("::AttachPort"),
                          QStringLiteral("No wrapper given"));
  }
  m_worker.attach(std::make_unique<CommWrapperTransport>(objWrapper));
}

void ASTMLink::attachTransport(std::unique_ptr<LinkTransport> transport) { m_worker.attach(std::move(transport)); }

void ASTMLink::DetachPort() { m_worker.detach(); }

void ASTMLink::finishReception() { m_worker.finishReception(); }

void ASTMLink::setLogFilePath(const QString& sPath) {
  // Only a false answer from the worker's log raises. The rejected path is quoted in the
  // description.
  if (!m_worker.log().setPath(sPath)) {
    throw AstmError::make(AstmError::InvalidArgument, kSource + QStringLiteral("::LogFilePath"),
                          QStringLiteral("The log file %1 cannot be opened").arg(sPath));
  }
}

QString ASTMLink::LogFilePath() const { return m_worker.log().path(); }

void ASTMLink::logEvent(const QString& text) { m_worker.log().event(text); }

void ASTMLink::setTimers(const LinkTimers& timers) { m_worker.setTimers(timers); }

LinkTimers ASTMLink::timers() const { return m_worker.timers(); }

}  // namespace platform::astm
