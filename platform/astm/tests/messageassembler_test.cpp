// Receptions into messages: only whole messages go on; cut and malformed ones become faults.
#include "platform/astm/astmerror.h"
#include "platform/astm/messageassembler.h"
#include "platform/astm/recordkeys.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

using namespace platform::astm;

namespace {

std::vector<ReceivedItem> assemble(std::initializer_list<const char*> records, ReceptionEnd end = ReceptionEnd::Complete) {
  MessageAssembler a;
  for (const char* r : records) a.add(QByteArray(r));
  a.finish(end);
  return a.take();
}

// Each patient record opens a group, and the orders after it join that group. The two orders go
// under P|1|A, and the comment record adds no order. P|2|B has only the terminator after it, so
// its group stays empty. A message without query records leaves the query list empty.
TEST(MessageAssembler, GroupsOrdersUnderTheirPatients) {
  const auto items = assemble({"H|\\^&", "P|1|A", "O|1|S1||TSH", "O|2|S1||FT4", "C|1|note", "P|2|B", "L|1|F"});
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].message);
  const ReceivedMessage& m = *items[0].message;
  ASSERT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.groups[0].patient->fieldText(PATIENT_PRACTICE_ID), "A");
  EXPECT_EQ(m.groups[0].orders->Count(), 2);
  EXPECT_EQ(RecordDictionary::recordIn(m.groups[0].orders->Item(RecordKey(QStringLiteral("O2"))))->fieldText(ORDER_TEST_ID), "FT4");
  EXPECT_EQ(m.groups[1].orders->Count(), 0);
  EXPECT_EQ(m.terminator->fieldText(TERM_CODE), "F");
  EXPECT_TRUE(m.queries.empty());
}

// A query record stays with its message, in order, its range id in the components' notation, so that
// what the LIS asked for can be said.
TEST(MessageAssembler, KeepsTheQueriesOfAMessage) {
  // The upper-case Q and the lower-case q records both count as queries. They are kept in arrival
  // order even with a patient and an order between them, and neither becomes an order of the
  // group.
  const auto items = assemble({"H|\\^&", "Q|1|PID-1^S1||ALL", "P|1|A", "O|1|S1||TSH", "q|2|^S2||TSH", "L|1|F"});
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].message);
  const ReceivedMessage& m = *items[0].message;
  ASSERT_EQ(m.queries.size(), 2u);
  EXPECT_EQ(m.queries[0]->fieldText(QUERY_START_RANGE_ID), "PID-1^S1");
  EXPECT_EQ(m.queries[1]->fieldText(QUERY_START_RANGE_ID), "^S2");
  EXPECT_EQ(m.queries[1]->fieldText(QUERY_TEST_ID), "TSH");
  ASSERT_EQ(m.groups.size(), 1u);
  EXPECT_EQ(m.groups[0].orders->Count(), 1);
}

TEST(MessageAssembler, FaultsAndPartialReceptions) {
  struct Case {
    const char* name;
    std::vector<const char*> records;
    ReceptionEnd end;
    size_t messages;
    int32_t fault;
  };
  // Each case gives the records fed, how the reception ended, how many whole messages must come
  // out and the first fault's number. A second header before a terminator drops the first message
  // as incomplete but still yields the second. Records before any header are malformed, while the
  // header after them starts a whole message. An over-limit end with no record at all still
  // reports the size fault.
  const Case cases[] = {
      {"cut before the terminator", {"H|\\^&", "P|1|A", "O|1|S1"}, ReceptionEnd::Complete, 0, AstmError::MessageIncomplete},
      {"the line fell silent", {"H|\\^&", "P|1|A"}, ReceptionEnd::Cut, 0, AstmError::MessageIncomplete},
      {"a second header before the terminator", {"H|\\^&", "P|1|A", "H|\\^&", "L|1|N"}, ReceptionEnd::Complete, 1,
       AstmError::MessageIncomplete},
      {"records without a header", {"P|1|A", "L|1|N", "H|\\^&", "L|1|N"}, ReceptionEnd::Complete, 1, AstmError::MessageMalformed},
      {"a header without delimiters", {"H", "L|1|N"}, ReceptionEnd::Complete, 0, AstmError::MessageMalformed},
      {"delimiters that repeat", {"H|||&|", "L|1|N"}, ReceptionEnd::Complete, 0, AstmError::MessageMalformed},
      {"refused for its size", {"H|\\^&", "P|1|A", "O|1|S1"}, ReceptionEnd::OverLimit, 0, AstmError::ReceptionTooLarge},
      {"refused for its size after a whole message", {"H|\\^&", "L|1|N", "H|\\^&", "P|1|A"}, ReceptionEnd::OverLimit, 1,
       AstmError::ReceptionTooLarge},
      {"refused for its size inside a record", {}, ReceptionEnd::OverLimit, 0, AstmError::ReceptionTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageAssembler a;
    for (const char* r : c.records) a.add(QByteArray(r));
    a.finish(c.end);
    size_t messages = 0;
    int32_t fault = 0;
    // Counts the messages and keeps only the first fault seen, so zero means no fault came.
    for (const ReceivedItem& item : a.take()) {
      if (item.message) ++messages;
      else if (!fault) fault = item.errorNumber;
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(fault, c.fault);
  }
}

// The newline before the terminator is skipped, and the stored record type comes back upper case.
// A test id with no fifth component leaves no dilution key.
TEST(MessageAssembler, ALowerCaseMessageIsTakenWithItsFieldsUnderTheirKeys) {
  const auto items = assemble({"h|\\^&||pw|LIS", "p|1|A", "o|1|S1||TSH|R||||||||||SERUM", "\nl|1|F"});
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].message) << items[0].fault.toStdString();
  const ReceivedMessage& m = *items[0].message;
  EXPECT_EQ(m.header->fieldText(HEADER_PASSWORD), "pw");
  ASSERT_EQ(m.groups.size(), 1u);
  EXPECT_EQ(m.groups[0].patient->fieldText(PATIENT_PRACTICE_ID), "A");
  ASSERT_EQ(m.groups[0].orders->Count(), 1);
  const RecordPtr order = RecordDictionary::recordIn(m.groups[0].orders->Item(RecordKey(QStringLiteral("O1"))));
  EXPECT_EQ(order->fieldText(ORDER_RECORD_TYPE), "O");
  EXPECT_EQ(order->fieldText(ORDER_TEST_ID), "TSH");
  EXPECT_EQ(order->fieldText(ORDER_PRIORITY), "R");
  EXPECT_FALSE(order->hasField(ORDER_DILUTION));
  EXPECT_EQ(order->fieldText(ORDER_SPECIMEN_TYPE), "SERUM");
  EXPECT_EQ(m.terminator->fieldText(TERM_CODE), "F");
}

// An order before any patient record still forms a group, one with a null patient.
TEST(MessageAssembler, OrdersWithoutAPatientFormAGroupOfTheirOwn) {
  const auto items = assemble({"H|\\^&", "O|1|S9", "L|1|N"});
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].message->groups.size(), 1u);
  EXPECT_EQ(items[0].message->groups[0].patient, nullptr);
  EXPECT_EQ(items[0].message->groups[0].orders->Count(), 1);
}

}  // namespace
