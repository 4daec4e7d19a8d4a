#pragma once
// The record manager's events, raised on the subscriber's thread during a reception:
// ReceiveDataBegin; ValidateHandshaking with the header; per patient record ValidatePatient, then
// ValidateOrder with that patient's orders (a record whose items are the order records);
// ValidateTerminator; ReceiveDataEnd, which follows every ReceiveDataBegin. ErrorFromLIS reports a
// fault of the LIS or of the line (number as decimal text, source, description).
//
// bValid comes in False. Left False by ValidateHandshaking, the rest of that message is passed
// over (no patient, order or terminator events); left False by ValidatePatient, that patient's
// orders are passed over. The LIS is not told: the standard's records have no refusal.
#include "platform/astm/recorddictionary.h"

#include <QString>

namespace platform::astm {

class IASTMRecordManagerEvents {
 public:
  virtual ~IASTMRecordManagerEvents() = default;
  virtual void ReceiveDataBegin() = 0;
  virtual void ReceiveDataEnd() = 0;
  virtual void ErrorFromLIS(const QString& sErrorNumber, const QString& sErrorSource, const QString& sErrorDescription) = 0;
  virtual void ValidateHandshaking(const RecordPtr& dctHeader, bool& bValid) = 0;
  virtual void ValidatePatient(const RecordPtr& dctPatient, bool& bValid) = 0;
  virtual void ValidateOrder(const RecordPtr& dctOrder, bool& bValid) = 0;
  virtual void ValidateTerminator(const RecordPtr& dctTerminator, bool& bValid) = 0;
};

}  // namespace platform::astm
