// Record texts written and read, as tables: fields by key, escapes, changed delimiters, the keys
// that have no field of their own.
#include "platform/astm/astmerror.h"
#include "platform/astm/messagewriter.h"
#include "platform/astm/recordcodec.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

using namespace platform::astm;


namespace {

// The default set writes fields with '|', repeats with '\', components with '^' and escapes with
// '&', as the header text H|\^& reads.
const Delimiters kStandard;
// The characters are given in the header's order: field '*', repeat '!', component '~', escape
// '$', as the escapes $F$, $R$, $S$ and $E$ below show.
const Delimiters kOther{'*', '!', '~', '$'};

// Builds a fresh record whose fields are added in the list's order under their keys.
RecordPtr recordOf(std::initializer_list<std::pair<int32_t, QVariant>> fields) {
  auto r = RecordDictionary::create();
  for (const auto& [key, value] : fields) r->addField(key, value);
  return r;
}

// Each delimiter of the set inside the item goes out as escape, letter, escape (F field, S
// component, R repeat, E escape). A control character goes out as a hex escape, CR as &X0D&, and
// decoding turns each back. Under the other set '|', '^', '\' and '&' are ordinary characters and
// pass unchanged.
TEST(RecordCodec, ItemsAreEscapedAndReadBackUnderBothDelimiterSets) {
  struct Case {
    const char* name;
    Delimiters d;
    QString item;
    QString written;
  };
  const Case cases[] = {
      {"plain", kStandard, "TSH", "TSH"},
      {"component and repeat delimiters are text", kStandard, "Doe^Jane\\Roe^J", "Doe&S&Jane&R&Roe&S&J"},
      {"every delimiter", kStandard, "ID|1^2\\3&4", "ID&F&1&S&2&R&3&E&4"},
      {"field delimiter", kStandard, "a|b", "a&F&b"},
      {"escape character", kStandard, "R&D", "R&E&D"},
      {"control characters", kStandard, "line1\rline2", "line1&X0D&line2"},
      {"other set: the standard set's delimiters are plain data", kOther, "Doe^Jane\\Roe", "Doe^Jane\\Roe"},
      {"other set: its own delimiters as data", kOther, "a*b~c!d$e", "a$F$b$S$c$R$d$E$e"},
      {"other set: standard characters are plain data", kOther, "a|b&c", "a|b&c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordCodec::encodeItem(c.item, c.d), c.written);
    EXPECT_EQ(RecordCodec::decodeField(c.written, c.d), c.item);
  }
}

// In an item's text '^' separates components, and a delimiter inside a component is already
// escaped with the standard set. Encoding swaps that notation for the target set. Under the other
// set, a*b~c^d!e$f&S&g goes out with '~' between the components and with '*', '~', '!', '$' as
// $F$, $S$, $R$, $E$. The escaped &S& goes out as a plain '^', which that set treats as data.
TEST(RecordCodec, ComponentedItemsKeepTheirComponentsAndEscapeTheirText) {
  struct Case {
    const char* name;
    Delimiters d;
    QStringList components;
    QString item;
    QString written;
  };
  const Case cases[] = {
      {"plain components", kStandard, {"", "ACC1"}, "^ACC1", "^ACC1"},
      {"every delimiter inside a component", kStandard, {"a|b", "c^d\\e&f"}, "a&F&b^c&S&d&R&e&E&f",
       "a&F&b^c&S&d&R&e&E&f"},
      {"other set: structure", kOther, {"Main", "Street"}, "Main^Street", "Main~Street"},
      {"other set: its own delimiters inside a component", kOther, {"a*b~c", "d!e$f^g"}, "a*b~c^d!e$f&S&g",
       "a$F$b$S$c~d$R$e$E$f^g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordCodec::joinComponents(c.components), c.item);
    EXPECT_EQ(RecordCodec::componentsOf(c.item), c.components);
    EXPECT_EQ(RecordCodec::encodeComponents(c.item, c.d), c.written);
    EXPECT_EQ(RecordCodec::decodeComponents(c.written, c.d), c.item);
  }
}

// F, S, R and E give back their delimiters. &H& and &N& vanish and leave the text between them.
// &X0D0A& yields one character per hex pair. A hex escape with non-hex digits, and a lone '&',
// stay as written.
TEST(RecordCodec, EscapeSequencesReadAsTheStandardSaysAndUnknownOnesStand) {
  struct Case {
    const char* field;
    const char* item;
  };
  const Case cases[] = {
      {"A&F&B&S&C&R&D&E&E", "A|B^C\\D&E"},
      {"&H&bold&N&", "bold"},
      {"&X0D0A&", "\r\n"},
      {"&Xzz&", "&Xzz&"},
      {"a&b", "a&b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(RecordCodec::decodeField(QString::fromLatin1(c.field), kStandard), QString::fromLatin1(c.item));
  }
}

// The record type letter comes from the call, not from the record, so a record holding only its
// ranges still starts with R. Low and high join as "0.4 to 4.0", with minimum and maximum as a
// second component of the same field. The result's record key is never written, and empty trailing
// fields are dropped. A float dilution of 2.0 goes out as the fifth test-id component "2". A
// specimen type with no descriptor takes the descriptor's place.
TEST(RecordCodec, RecordsAreWrittenWithTheirKeysInTheirFields) {
  struct Case {
    const char* name;
    char type;
    RecordPtr record;
    const char* text;
  };
  auto result = recordOf({{RESULT_RECORD_TYPE, "R"}, {RESULT_SEQUENCE_NUMBER, "1"}, {RESULT_TEST_ID, "TSH"},
                          {RESULT_VALUE, "2.5"}, {RESULT_UNITS, "mIU/L"}, {RESULT_RANGE_LOW, "0.4"},
                          {RESULT_RANGE_MINIMUM, "0.01"}, {RESULT_RANGE_HIGH, "4.0"}, {RESULT_RANGE_MAXIMUM, "100"},
                          {RESULT_ABNORMAL_FLAGS, "N"}, {RESULT_NATURE_OF_TESTING, "N"}, {RESULT_STATUS, "F"},
                          {RESULT_OPERATOR_ID, "admin"}, {RESULT_START_DATETIME, "20261212101500"},
                          {RESULT_END_DATETIME, "20261212103000"}, {RESULT_INSTRUMENT, "VL1000"},
                          {RESULT_RECORD_KEY, 4711}});
  const Case cases[] = {
      {"result: ranges in field 6, record key not written", 'R', result,
       "R|1|TSH|2.5|mIU/L|0.4 to 4.0^0.01 to 100|N|N|F||admin|20261212101500|20261212103000|VL1000"},
      {"result: only the normal range", 'R', recordOf({{RESULT_RANGE_LOW, "1"}, {RESULT_RANGE_HIGH, "2"}}), "R|||||1 to 2"},
      {"order: dilution as fifth component of the test id", 'O',
       recordOf({{ORDER_ACCESSION_NUMBER, "ACC1"}, {ORDER_TEST_ID, "TSH"}, {ORDER_DILUTION, QVariant(2.0f)},
                 {ORDER_PRIORITY, "R"}}),
       "O||ACC1||TSH^^^^2|R"},
      {"order: keys after the specimen type one field down", 'O',
       recordOf({{ORDER_SPECIMEN_DESCRIPTOR, "SERUM"}, {ORDER_PHYSICIAN, "Dr Who"}, {ORDER_SPECIMEN_INSTITUTION, "X"}}),
       "O|||||||||||||||SERUM|Dr Who||||||||||||||X"},
      {"order: specimen type alone goes in the descriptor", 'O', recordOf({{ORDER_SPECIMEN_TYPE, "URINE"}}),
       "O|||||||||||||||URINE"},
      {"order: numbers as the upload gives them", 'O',
       recordOf({{ORDER_INSTRUMENT_SPECIMEN_ID, QVariant(int16_t(12))}, {ORDER_LAB_ONE, 1234567}}),
       "O|||12|||||||||||||||||1234567"},
      {"patient: trailing empty fields left out", 'P', recordOf({{PATIENT_PRACTICE_ID, "PAT|1"}, {PATIENT_SEX, ""}}),
       "P||PAT&F&1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QString::fromLatin1(RecordCodec::encode(c.type, *c.record, kStandard)), QString::fromLatin1(c.text));
  }
}

// An escaped delimiter reads back as the character itself, so PAT$F$1 under the other set gives
// PAT*1, and components and repeats land as '^' and '\'. A fifth test-id component becomes the
// dilution, leaving the first four as the test id. The range field splits into its four keys, and
// the header keeps its delimiter field whole. The specimen descriptor keeps its line text, escapes
// included, while the specimen type is its first component decoded: SE&F&RUM&S&X gives SE|RUM^X.
TEST(RecordCodec, ReceivedRecordsAreReadIntoTheirKeys) {
  struct Case {
    const char* name;
    Delimiters d;
    const char* text;
    std::vector<std::pair<int32_t, const char*>> expected;
  };
  const Case cases[] = {
      {"patient", kStandard, "P|1|PAT1||ID3|Doe^Jane||19700101|F",
       {{PATIENT_RECORD_TYPE, "P"}, {PATIENT_PRACTICE_ID, "PAT1"}, {PATIENT_ID, "ID3"}, {PATIENT_NAME, "Doe^Jane"},
        {PATIENT_BIRTHDATE, "19700101"}, {PATIENT_SEX, "F"}}},
      {"patient under other delimiters", kOther, "P*1*PAT$F$1***Doe~Jane!Roe~J",
       {{PATIENT_PRACTICE_ID, "PAT*1"}, {PATIENT_NAME, "Doe^Jane\\Roe^J"}}},
      {"order with a local test code and a dilution", kStandard, "O|1|ACC9||^^^TSH^5|S||||||||||SERUM^VEIN|Dr X",
       {{ORDER_ACCESSION_NUMBER, "ACC9"}, {ORDER_TEST_ID, "^^^TSH"}, {ORDER_DILUTION, "5"}, {ORDER_PRIORITY, "S"},
        {ORDER_SPECIMEN_DESCRIPTOR, "SERUM^VEIN"}, {ORDER_SPECIMEN_TYPE, "SERUM"}, {ORDER_PHYSICIAN, "Dr X"}}},
      {"patient from a peer with escapes", kStandard, "P|1|ID&F&1&S&2&R&3&E&4||ID3|Doe&S&X^Jane",
       {{PATIENT_PRACTICE_ID, "ID|1^2\\3&4"}, {PATIENT_ID, "ID3"}, {PATIENT_NAME, "Doe^X^Jane"}}},
      {"order from a peer with escapes", kStandard, "O|1|A&E&CC||T&S&SH&R&^^^^2|R||||||||||SE&F&RUM&S&X^VEIN",
       {{ORDER_ACCESSION_NUMBER, "A&CC"}, {ORDER_TEST_ID, "T^SH\\"}, {ORDER_DILUTION, "2"}, {ORDER_PRIORITY, "R"},
        {ORDER_SPECIMEN_DESCRIPTOR, "SE&F&RUM&S&X^VEIN"}, {ORDER_SPECIMEN_TYPE, "SE|RUM^X"}}},
      {"order from a peer under other delimiters", kOther, "O*1*A$R$B&C^D**TSH~~~~$S$",
       {{ORDER_ACCESSION_NUMBER, "A!B&C^D"}, {ORDER_TEST_ID, "TSH"}, {ORDER_DILUTION, "~"}}},
      {"result ranges", kStandard, "R|1|TSH|2.5|mIU/L|0.4 to 4.0^0.01 to 100|H",
       {{RESULT_VALUE, "2.5"}, {RESULT_RANGE_LOW, "0.4"}, {RESULT_RANGE_HIGH, "4.0"}, {RESULT_RANGE_MINIMUM, "0.01"},
        {RESULT_RANGE_MAXIMUM, "100"}, {RESULT_ABNORMAL_FLAGS, "H"}}},
      {"terminator", kStandard, "L|1|Q", {{TERM_RECORD_TYPE, "L"}, {TERM_SEQUENCE_NUMBER, "1"}, {TERM_CODE, "Q"}}},
      {"header keeps its delimiter field", kStandard, "H|\\^&||pw|LIS|||||VL1000||P|1|20261212",
       {{HEADER_DELIMITERS, "\\^&"}, {HEADER_PASSWORD, "pw"}, {HEADER_SENDER_ID, "LIS"}, {HEADER_RECEIVER_ID, "VL1000"},
        {HEADER_PROCESSING_ID, "P"}, {HEADER_DATETIME, "20261212"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordPtr r = RecordCodec::decode(QByteArray(c.text), c.d);
    for (const auto& [key, value] : c.expected) EXPECT_EQ(r->fieldText(key), QString::fromLatin1(value)) << "key " << key;
  }
}

// Every delimiter of either set, and an escape sequence's look, inside one text.
const QString kAwkward = QStringLiteral("ID|1^2\\3&4*5!6~7$8&S&9");

// Every field of each record, written and read back under each delimiter set, must give the same
// item text. kAwkward carries every delimiter of both sets and the look of an escape sequence.
TEST(RecordCodec, EveryDelimiterInFieldAndComponentTextComesBackUnderBothSets) {
  struct Case {
    const char* name;
    char type;
    RecordPtr record;
  };
  // Three components: the awkward text, one holding a literal '^', and an empty last one.
  const QString address = RecordCodec::joinComponents({kAwkward, "Street^5", ""});
  const Case cases[] = {
      {"patient", 'P', recordOf({{PATIENT_PRACTICE_ID, kAwkward}, {PATIENT_NAME, "Doe,J^a\\ne&"}, {PATIENT_SEX, "F"}})},
      {"order with a dilution", 'O',
       recordOf({{ORDER_ACCESSION_NUMBER, kAwkward}, {ORDER_TEST_ID, "T^S\\H|&"}, {ORDER_DILUTION, "2"},
                 {ORDER_PRIORITY, "R"}})},
      {"order: specimen type", 'O', recordOf({{ORDER_TEST_ID, kAwkward}, {ORDER_SPECIMEN_TYPE, kAwkward}})},
      {"order: specimen descriptor of components", 'O',
       recordOf({{ORDER_SPECIMEN_DESCRIPTOR, RecordCodec::joinComponents({kAwkward, "VEIN"})},
                 {ORDER_SPECIMEN_TYPE, kAwkward}})},
      {"result with ranges", 'R',
       recordOf({{RESULT_TEST_ID, kAwkward}, {RESULT_VALUE, "2^5"}, {RESULT_UNITS, "m|U\\L"}, {RESULT_RANGE_LOW, "0^4"},
                 {RESULT_RANGE_HIGH, "4&0"}, {RESULT_RANGE_MINIMUM, "0|1"}, {RESULT_RANGE_MAXIMUM, "1\\0"},
                 {RESULT_OPERATOR_ID, kAwkward}})},
      {"query range id", 'Q', recordOf({{QUERY_START_RANGE_ID, RecordCodec::joinComponents({"", kAwkward})},
                                        {QUERY_TEST_ID, "ALL"}})},
      {"header address and sender", 'H', recordOf({{HEADER_SENDER_ID, kAwkward}, {HEADER_SENDER_ADDRESS, address}})},
  };
  for (const Delimiters& d : {kStandard, kOther}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " under " + d.definition().toStdString());
      const QByteArray text = RecordCodec::encode(c.type, *c.record, d);
      const RecordPtr back = RecordCodec::decode(text, d);
      // Iterating a record yields each variant key with its item. The check compares the item's
      // text with what was read back under the same key.
      for (const auto& [key, item] : *c.record)
        EXPECT_EQ(back->fieldText(std::get<int32_t>(key)), RecordDictionary::itemText(item)) << "key " << std::get<int32_t>(key);
    }
  }
  // The components the records build on purpose stay components on the line.
  const QByteArray query = RecordCodec::encode('Q', *cases[5].record, kStandard);
  // The range id's empty first component and its '^' survive, while the awkward text's delimiters
  // are escaped. Its literal &S& goes out as &E&S&E&, each '&' escaped, so it reads back as text
  // and not as a separator.
  EXPECT_EQ(QString::fromLatin1(query), "Q||^ID&F&1&S&2&R&3&E&4*5!6~7$8&E&S&E&9||ALL");
  const QByteArray order = RecordCodec::encode('O', *cases[1].record, kOther);
  // Under the other set the accession number escapes only that set's characters ($F$, $R$, $S$,
  // $E$). It leaves '|', '^', '\', '&' and &S& as data, while the dilution follows the test id
  // after four '~'.
  EXPECT_EQ(QString::fromLatin1(order), "O**ID|1^2\\3&4$F$5$R$6$S$7$E$8&S&9**T^S\\H|&~~~~2*R");
}

// Field key and item text of every field of a record, in order.
QStringList fieldsOf(const RecordDictionary& record) {
  // Each entry reads key=text, so two decodes compare equal only with the same keys, texts and
  // order.
  QStringList out;
  for (const auto& [key, item] : record)
    out << QStringLiteral("%1=%2").arg(std::get<int32_t>(key)).arg(RecordDictionary::itemText(item));
  return out;
}

TEST(RecordCodec, ALowerCaseRecordTypeIsReadLikeItsUpperCase) {
  const char* const texts[] = {
      "H|\\^&||pw|LIS|||||VL1000||P|1|20261212",
      "P|1|PAT1||ID3|Doe^Jane||19700101|F",
      "O|1|ACC9||^^^TSH^5|S||||||||||SERUM^VEIN|Dr X",
      "R|1|TSH|2.5|mIU/L|0.4 to 4.0^0.01 to 100|H",
      "Q|1|^ACC9||ALL",
      "L|1|Q",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    QByteArray lower(text);
    // Moves the first letter to lower case by its distance from 'A'; every text here starts with
    // an upper-case letter.
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    // Upper case, lower case, and lower case after a space and a newline must all decode to the
    // same fields, the stored record type included.
    const QStringList upperFields = fieldsOf(*RecordCodec::decode(QByteArray(text), kStandard));
    EXPECT_EQ(fieldsOf(*RecordCodec::decode(lower, kStandard)), upperFields);
    EXPECT_EQ(fieldsOf(*RecordCodec::decode(" \n" + lower, kStandard)), upperFields);
  }
}

// A field holding a nested record cannot be written as text; encode raises InvalidRecord, which
// caughtErrorNumber reports.
TEST(RecordCodec, ARecordHeldInAFieldIsRefused) {
  auto order = RecordDictionary::create();
  order->addField(ORDER_TEST_ID, RecordDictionary::holding(RecordDictionary::create()));
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { RecordCodec::encode('O', *order, kStandard); }),
            AstmError::InvalidRecord);
}

// The writer forces the record type to H and puts its own id, 7, where the header's message id
// was. It writes the time as 20261212101500 and takes the header's delimiter text !~$ as given.
// The field delimiter stays '|', so components go out with '~', as Main~Street and ~ACC1 show. A
// query message is header, query, then L|1|N.
TEST(MessageWriter, HeaderTakesTheLayersTypeIdAndTimeAndTheCallersDelimiters) {
  const auto header = recordOf({{HEADER_RECORD_TYPE, "X"}, {HEADER_DELIMITERS, "!~$"}, {HEADER_MESSAGE_ID, "ignored"},
                                {HEADER_PASSWORD, "pw"}, {HEADER_SENDER_ID, "VL1000"},
                                {HEADER_SENDER_ADDRESS, "Main^Street"}, {HEADER_RECEIVER_ID, "LIS"},
                                {HEADER_PROCESSING_ID, "P"}, {HEADER_VERSION, "1"}});
  const MessageWriter writer(*header, "7", QDateTime(QDate(2026, 12, 12), QTime(10, 15, 0)));
  const OutgoingMessage m = writer.query(*recordOf({{QUERY_START_RANGE_ID, "^ACC1"}, {QUERY_TEST_ID, "ALL"}}));
  ASSERT_EQ(m.records.size(), 3);
  EXPECT_EQ(QString::fromLatin1(m.records[0]), "H|!~$|7|pw|VL1000|Main~Street||||LIS||P|1|20261212101500");
  EXPECT_EQ(QString::fromLatin1(m.records[1]), "Q|1|~ACC1||ALL");
  EXPECT_EQ(QString::fromLatin1(m.records[2]), "L|1|N");
  // A delimiter text that repeats a character is refused when the writer is built, with
  // InvalidRecord.
  EXPECT_EQ(platform::testing::caughtErrorNumber([] {
              MessageWriter(*recordOf({{HEADER_DELIMITERS, "\\^\\"}}), "1", QDateTime());
            }),
            AstmError::InvalidRecord);
}

// Patients, orders and results are numbered by position under their parent, whatever their child
// keys. P2 and P3 go out as P|1 and P|2, order numbering restarts with each patient, and each
// result is R|1.
TEST(MessageWriter, AnUploadNumbersPatientsOrdersAndResultsAndNamesEachResult) {
  auto resultRecord = [](int key) {
    return recordOf({{RESULT_RECORD_TYPE, "R"}, {RESULT_TEST_ID, "TSH"}, {RESULT_RECORD_KEY, key}});
  };
  auto orderWith = [&](const char* acc, int key) {
    auto o = recordOf({{ORDER_RECORD_TYPE, "O"}, {ORDER_ACCESSION_NUMBER, acc}});
    o->addChild("R1", resultRecord(key));
    return o;
  };
  auto p2 = recordOf({{PATIENT_RECORD_TYPE, "P"}, {PATIENT_PRACTICE_ID, "A"}});
  p2->addChild("O0", orderWith("S1", 12));
  p2->addChild("O1", orderWith("S1", 15));
  auto p3 = recordOf({{PATIENT_RECORD_TYPE, "P"}, {PATIENT_PRACTICE_ID, "B"}});
  p3->addChild("O2", orderWith("S2", 31));
  auto message = RecordDictionary::create();
  message->addChild("P2", p2);
  message->addChild("P3", p3);
  const OutgoingMessage m = MessageWriter(RecordDictionary(), "1", QDateTime()).results(*message);
  QStringList texts;
  for (const QByteArray& r : m.records) texts << QString::fromLatin1(r);
  // The first record, the header, is dropped so only the numbered records are compared.
  texts.removeFirst();
  EXPECT_EQ(texts, (QStringList{"P|1|A", "O|1|S1", "R|1|TSH", "O|2|S1", "R|1|TSH", "P|2|B", "O|1|S2", "R|1|TSH", "L|1|N"}));
  // There is one result entry per R record. The second carries its record key 15 as text and its
  // record's index in the message, 5, counting H, P, O, R, O, R from 0.
  ASSERT_EQ(m.results.size(), 3u);
  EXPECT_EQ(m.results[1].key, "15");
  EXPECT_EQ(m.results[1].recordIndex, 5);
  // A child that is not a record, here a plain string under P1, makes the upload fail with
  // InvalidRecord.
  auto broken = RecordDictionary::create();
  broken->addField(0, "x");
  broken->Add(RecordKey(QStringLiteral("P1")), QStringLiteral("not a record"));
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { MessageWriter(RecordDictionary(), "1", QDateTime()).results(*broken); }),
            AstmError::InvalidRecord);
}

}  // namespace
