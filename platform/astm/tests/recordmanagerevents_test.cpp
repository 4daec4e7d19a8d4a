// The record manager's events for what arrives: their order, what a False bValid passes over,
// and that ReceiveDataEnd follows every ReceiveDataBegin whatever a subscriber does.
#include "platform/astm/astmerror.h"
#include "platform/astm/astmrecordmanager.h"
#include "platform/astm/recordkeys.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

#include <QStringList>
#include <stdexcept>

using namespace platform::astm;

namespace {

// Records each event as one line of text and answers the validations from headerValid and
// patientValid. With throwOnPatient set, ValidatePatient throws before it writes valid, so valid
// keeps the value it arrived with.
class Scripted : public IASTMRecordManagerEvents {
 public:
  bool headerValid = true;
  bool patientValid = true;
  bool throwOnPatient = false;
  QStringList events;

  void ReceiveDataBegin() override { events << "begin"; }
  void ReceiveDataEnd() override { events << "end"; }
  void ErrorFromLIS(const QString& n, const QString&, const QString& description) override {
    events << "error " + n;
    lastError = description;
  }
  QString lastError;
  void ValidateHandshaking(const RecordPtr& r, bool& valid) override {
    // Logs the value of valid on entry, so the expectations show what the manager passes in before
    // the subscriber answers.
    events << "header " + r->fieldText(HEADER_SENDER_ID) + (valid ? " in:true" : " in:false");
    valid = headerValid;
  }
  void ValidatePatient(const RecordPtr& r, bool& valid) override {
    events << "patient " + r->fieldText(PATIENT_PRACTICE_ID);
    if (throwOnPatient) throw std::runtime_error("subscriber fault");
    valid = patientValid;
  }
  void ValidateOrder(const RecordPtr& r, bool& valid) override {
    // Count() is the number of orders under a patient: patient A's two O records log "orders 2",
    // one call per patient.
    events << QStringLiteral("orders %1").arg(r->Count());
    valid = true;
  }
  void ValidateTerminator(const RecordPtr& r, bool& valid) override {
    events << "terminator " + r->fieldText(TERM_CODE);
    valid = true;
  }
};

// One message with a header, patient A with two orders, patient B with one, and a terminator.
// mid(0, 4) cuts it after A's second order.
const QList<QByteArray> kDownload = {"H|\\^&||pw|LIS", "P|1|A", "O|1|S1", "O|2|S1", "P|2|B", "O|1|S2", "L|1|F"};

// Uses a fresh manager for every call, delivers all records as a single reception ending as end
// says, and calls processPendingEvents before returning the recorded events.
QStringList run(Scripted& s, const QList<QByteArray>& records, ReceptionEnd end = ReceptionEnd::Complete) {
  ASTMRecordManager manager;
  manager.Subscribe(&s);
  manager.receptionArrived(records, end);
  manager.processPendingEvents();
  return s.events;
}

TEST(RecordManagerEvents, AMessageRaisesItsEventsInOrder) {
  Scripted s;
  // A patient's orders are validated right after that patient, before the next patient.
  EXPECT_EQ(run(s, kDownload), (QStringList{"begin", "header LIS in:false", "patient A", "orders 2", "patient B",
                                            "orders 1", "terminator F", "end"}));
}

TEST(RecordManagerEvents, WhatAFalseValidPassesOver) {
  struct Case {
    const char* name;
    bool header;
    bool patient;
    bool throws;
    QStringList events;
  };
  // A refused patient skips only its own orders, and the next patient is still validated. The
  // throwing case expects exactly the refused-patient list.
  const Case cases[] = {
      {"a refused header drops the rest of the message", false, true, false,
       {"begin", "header LIS in:false", "end"}},
      {"a refused patient drops its orders", true, false, false,
       {"begin", "header LIS in:false", "patient A", "patient B", "terminator F", "end"}},
      {"a subscriber that fails leaves valid False and the end still comes", true, true, true,
       {"begin", "header LIS in:false", "patient A", "patient B", "terminator F", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new subscriber per case keeps the events of one case out of the next.
    Scripted s;
    s.headerValid = c.header;
    s.patientValid = c.patient;
    s.throwOnPatient = c.throws;
    EXPECT_EQ(run(s, kDownload), c.events);
  }
}

TEST(RecordManagerEvents, ACutMessageRaisesOnlyAnError) {
  Scripted s;
  // A cut message raises no begin and no end, only MessageIncomplete.
  EXPECT_EQ(run(s, kDownload.mid(0, 4), ReceptionEnd::Cut),
            QStringList{QStringLiteral("error %1").arg(AstmError::MessageIncomplete)});
}

TEST(RecordManagerEvents, AReceptionRefusedForItsSizeKeepsOnlyTheWholeMessagesBeforeIt) {
  Scripted s;
  // The whole first message is delivered before ReceptionTooLarge, and the partial second message
  // raises no validation events at all.
  const QStringList events = run(s, kDownload + kDownload.mid(0, 4), ReceptionEnd::OverLimit);
  EXPECT_EQ(events, (QStringList{"begin", "header LIS in:false", "patient A", "orders 2", "patient B", "orders 1",
                                 "terminator F", "end", QStringLiteral("error %1").arg(AstmError::ReceptionTooLarge)}));
  EXPECT_EQ(s.lastError, "A reception from the LIS went over 1048576 bytes and was refused; the message under way was not taken");
}

TEST(RecordManagerEvents, TwoMessagesOfOneReceptionAreTwoReceptions) {
  Scripted s;
  // Each complete message in one reception gets its own begin and end pair.
  const QStringList events = run(s, kDownload + kDownload);
  EXPECT_EQ(events.count("begin"), 2);
  EXPECT_EQ(events.count("end"), 2);
}

}  // namespace
