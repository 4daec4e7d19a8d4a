// The order download end to end: the LIS simulator sends orders over a pseudo-terminal, the record
// layer and the session manager hand them to the real order object, and the rows land in the demo
// database. Patient and QC samples with their LISTests rows, a query round trip, every rejection as
// an LIS event with its trail, and a run through line noise, a cut message and a repeated message
// that loses and duplicates nothing.
#include "lis/manager/tests/lislinefixture.h"
#include "platform/astm/astmerror.h"
#include "platform/astm/recordkeys.h"

using namespace hostlink;
using namespace hostlink::testsupport;

namespace {

// A record as it goes on the line, from its fields.
QString rec(const QStringList& fields) { return fields.join(QLatin1Char('|')); }

// The rows added here are the ones the QC codes in these tests match. As the first test's expected
// rows show, "~ATSH3  1234562" links to adjustor 60 and "~CQC1   A12xxxxxx3" to control 60 at
// level 3. A code naming a level or lot not added here is rejected.
class OrderDownload : public LisLineFixture {
 protected:
  OrderDownload() : LisLineFixture(Command::Parts{}) {
    db.execute("INSERT INTO Tests (Tests_ID, Tests_Name) VALUES (60, 'TSH3')");
    db.execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_Active) VALUES (60, 60, 123, -1)");
    db.execute("INSERT INTO Adjustors (Adj_ID, Adj_KitsID, Adj_LotNum, Adj_Level) VALUES (60, 60, 456, 2)");
    db.execute("INSERT INTO Controls (Ctl_ID, Ctl_Name, Ctl_LotNum, Ctl_Active) VALUES (60, 'QC1', 'A12', -1)");
    // Each test begins with the line already started; the test-hook test shuts it down and starts
    // it again after changing the row.
    command->StartLIS(channel);
  }

  // Sends the records as one message and waits until the workstation has taken it.
  void receive(const QStringList& records) {
    // Counting end events, rather than checking for one, lets a test call receive again. A single
    // end event left from an earlier message would otherwise end the wait at once. The ASSERT only
    // returns from this helper, so the calling test goes on after a timeout.
    const int ends = endCount();
    sim.queueRecords(records, QStringLiteral("orders"));
    ASSERT_TRUE(pumpUntil([&] { return endCount() > ends; }));
  }
  int endCount() const { return static_cast<int>(recorder.ids().count(LIS_MGR_EVENT_END_DATA_RECEIVE)); }
  QVariant value(const QString& sql, const QVariantList& parameters = {}) { return db.scalar(sql, parameters); }
  // The table and condition are pasted into the SQL text. The default "1 = 1" counts every row.
  int rows(const QString& table, const QString& where = QStringLiteral("1 = 1")) {
    return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
  }
  // Both error kinds are gathered in arrival order, which is what the rejection test compares
  // position by position.
  QList<typeErrorInfo> errors() const {
    QList<typeErrorInfo> out;
    for (const auto& e : recorder.events)
      if (e.id == LIS_MGR_EVENT_ERROR || e.id == LIS_MGR_EVENT_QUERY_ERROR) out << e.data.value<typeErrorInfo>();
    return out;
  }
};

TEST_F(OrderDownload, PatientControlAdjustorAndVerifierOrdersMakeTheirSamplesAndRows) {
  // One message carries four groups: a patient with two orders, then a control, an adjustor and a
  // verifier code. For the QC groups, the code in the name field replaces the order's accession
  // number, so "IGNORED" is never stored.
  receive({rec({"P", "1", "PAT-7", "", "", "Smith,Ann", "", "19700102", "F", "", "", "", "", "", "ward 3"}),
           rec({"O", "1", "ACC7", "", "TSH", "S", "20261212083000", "20261212080000", "", "", "", "", "", "", "", "",
                "Dr Who", "", "extra"}),
           rec({"O", "2", "ACC7", "", "FT4", "R"}),
           rec({"P", "2", "QC", "", "", "~CQC1   A12xxxxxx3"}),
           rec({"O", "1", "IGNORED", "", "TSH"}),
           rec({"P", "3", "ADJ", "", "", "~ATSH3  1234562"}),
           rec({"O", "1", "", "", "TSH3"}),
           rec({"P", "4", "VER", "", "", "~VTSH   V071 0.512.5"}),
           rec({"O", "1", "", "", "TSH"})});
  // gtest only builds the streamed text when the expectation fails, so first() is read only when
  // the list is not empty.
  EXPECT_TRUE(errors().isEmpty()) << errors().first().Number << " " << errors().first().Source.toStdString();
  EXPECT_EQ(value("SELECT group_concat(r, ';') FROM (SELECT LISTst_AccessionNum || '/' || LISTst_TestName || '/' || "
                  "LISTst_SampleType AS r FROM LISTests ORDER BY LISTst_ID)")
                .toString(),
            "ACC7/TSH/1;ACC7/FT4/1;~CQC1   A12xxxxxx3/TSH/2;~ATSH3  1234562/TSH3/3;~VTSH   V071 0.512.5/TSH/4");
  // UserOne takes the patient record's "ward 3" and UserTwo the order's "extra". The requested
  // time lands in OrderDate and the collection time in CollectTime. "Smith,Ann" splits at the
  // comma, and ResultsID 0 means no result is linked yet.
  EXPECT_EQ(value("SELECT LISTst_PatientID || '|' || LISTst_LastName || '|' || LISTst_FirstName || '|' || LISTst_Sex || "
                  "'|' || LISTst_DOB || '|' || LISTst_Priority || '|' || LISTst_OrderDate || '|' || LISTst_CollectTime || "
                  "'|' || LISTst_Physician || '|' || LISTst_UserOne || '|' || LISTst_UserTwo || '|' || LISTst_ResultsID "
                  "FROM LISTests WHERE LISTst_TestName = 'TSH' AND LISTst_SampleType = 1")
                .toString(),
            "PAT-7|Smith|Ann|F|19700102|S|20261212083000|20261212080000|Dr Who|ward 3|extra|0");
  // "F" is stored as sex code 2. Sam_CreatedBy 1 marks samples made by a download, which is why
  // later queries filter on it.
  EXPECT_EQ(value("SELECT Sam_AccessionNum || '|' || PS_Identifier || '|' || PS_Physician || '|' || PS_Sex || '|' || "
                  "Sam_CreatedBy FROM PatientSamples JOIN Samples ON Sam_ID = PS_SamplesID")
                .toString(),
            "ACC7|PAT-7|Dr Who|2|1");
  EXPECT_EQ(value("SELECT CLS_ControlsID || '|' || CLS_LevelNum || '|' || Sam_Type FROM ControlLevelSamples JOIN Samples "
                  "ON Sam_ID = CLS_SamplesID WHERE Sam_CreatedBy = 1")
                .toString(),
            "60|3|2");
  EXPECT_EQ(value("SELECT AS_AdjustorsID || '|' || Sam_Type FROM AdjustorSamples JOIN Samples ON Sam_ID = AS_SamplesID "
                  "WHERE Sam_CreatedBy = 1")
                .toString(),
            "60|3");
  // VS_Level 49 is the character code of the '1' that follows lot V07 in the code. Sam_Type is 4
  // for a verifier, after 2 for a control and 3 for an adjustor.
  EXPECT_EQ(value("SELECT VS_LotNum || '|' || VS_Level || '|' || VS_LowRange || '|' || VS_HighRange || '|' || Sam_Type "
                  "FROM VerifierSamples JOIN Samples ON Sam_ID = VS_SamplesID WHERE Sam_CreatedBy = 1")
                .toString(),
            "V07|49|0.5|12.5|4");
  // Four samples result: one per patient group, since the two ACC7 orders share theirs.
  EXPECT_EQ(rows("Samples", "Sam_CreatedBy = 1"), 4);
}

// Record types written in lower case are read as their upper-case forms, every field in its place.
TEST_F(OrderDownload, ALowerCaseMessageIsStoredLikeAnUpperCaseOne) {
  receive({rec({"p", "1", "PAT-8", "", "", "Lowe,Cy", "", "19800203", "M"}),
           rec({"o", "1", "ACC8", "", "TSH", "S", "20261212083000", "20261212080000", "", "", "", "", "", "", "", "",
                "Dr No", "", "extra"})});
  EXPECT_TRUE(errors().isEmpty()) << errors().first().Number << " " << errors().first().Source.toStdString();
  EXPECT_EQ(value("SELECT LISTst_PatientID || '|' || LISTst_LastName || '|' || LISTst_Sex || '|' || LISTst_DOB || '|' || "
                  "LISTst_AccessionNum || '|' || LISTst_TestName || '|' || LISTst_Priority || '|' || LISTst_OrderDate || "
                  "'|' || LISTst_CollectTime || '|' || LISTst_Physician || '|' || LISTst_UserTwo FROM LISTests")
                .toString(),
            "PAT-8|Lowe|M|19800203|ACC8|TSH|S|20261212083000|20261212080000|Dr No|extra");
  EXPECT_EQ(rows("Samples", "Sam_AccessionNum = 'ACC8'"), 1);
}

// The simulator answers "Q5" with a patient and two orders, and "QC5" with a control group. It has
// no answer for "NOSUCH".
TEST_F(OrderDownload, AQueryRoundTripPublishesTheKeyOfTheSampleItMade) {
  sim.addAnswer("Q5", {rec({"P", "1", "PAT-5", "", "", "Roe,Ben"}), rec({"O", "1", "Q5", "", "TSH"}),
                       rec({"O", "2", "Q5", "", "FT4"})});
  sim.addAnswer("QC5", {rec({"P", "1", "QC", "", "", "~CQC1   A12xxxxxx1"}), rec({"O", "1", "QC5", "", "TSH"})});
  struct Case {
    const char* asked;
    int32_t event;
    const char* keyOfTheSample;  // SQL for the key the event must carry
  };
  const Case cases[] = {
      {"Q5", LIS_MGR_EVENT_QUERY_FOUND, "SELECT PS_ID FROM PatientSamples WHERE PS_Identifier = 'PAT-5'"},
      {"QC5", LIS_MGR_EVENT_QUERY_FOUND, "SELECT MAX(CLS_ID) FROM ControlLevelSamples"},
      {"NOSUCH", LIS_MGR_EVENT_QUERY_NOT_FOUND, "SELECT 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // Clearing the recorder lets the last event and errors() speak of this round only.
    recorder.events.clear();
    // Each query is sent only once the session of the previous round has ended.
    ASSERT_TRUE(pumpUntil([&] { return !command->InSessionFlag(); }));
    command->SendQuery(c.asked);
    ASSERT_TRUE(pumpUntil([&] {
      return recorder.ids().contains(LIS_MGR_EVENT_QUERY_FOUND) || recorder.ids().contains(LIS_MGR_EVENT_QUERY_NOT_FOUND) ||
             recorder.ids().contains(LIS_MGR_EVENT_QUERY_ERROR);
    }));
    EXPECT_EQ(recorder.events.last().id, c.event);
    // A found answer carries the key of the link row made, PS_ID or CLS_ID; not found carries 0.
    EXPECT_EQ(recorder.events.last().data.toInt(), value(c.keyOfTheSample).toInt());
    EXPECT_TRUE(errors().isEmpty());
  }
  EXPECT_EQ(sim.state().queriesSeen, (QStringList{"Q5", "QC5", "NOSUCH"}));
  EXPECT_EQ(rows("LISTests", "LISTst_AccessionNum = 'Q5'"), 2);
  // Two samples result: the Q5 patient's, shared by its two orders, and the QC5 control's.
  EXPECT_EQ(rows("Samples", "Sam_CreatedBy = 1"), 2);
}

TEST_F(OrderDownload, EveryRejectionIsAnEventWithItsTrailAndStoresNothing) {
  // The text is 21 characters, one over the 20 allowed for patient ids and accession numbers.
  const QString tooLong(21, QLatin1Char('9'));
  // One message, eight groups. Per the expected list, groups 3 to 8 fail on an empty accession,
  // adjustor level 1 (only level 2 exists), kit lot "1x3", control lot B12, control level 'L', and
  // a 21-character QC code.
  receive({rec({"P", "1", "", "", "", "Doe"}),            rec({"O", "1", "E1", "", "TSH"}),
           rec({"P", "2", tooLong, "", "", "Doe"}),       rec({"O", "1", "E2", "", "TSH"}),
           rec({"P", "3", "P3", "", "", "Doe"}),          rec({"O", "1", "", "", "TSH"}),
           rec({"O", "2", tooLong, "", "TSH"}),           rec({"O", "3", "OK3", "", "TSH"}),
           rec({"P", "4", "P4", "", "", "~ATSH3  1234561"}), rec({"O", "1", "", "", "TSH3"}),
           rec({"P", "5", "P5", "", "", "~ACORT  1x3456"}),  rec({"O", "1", "", "", "TSH3"}),
           rec({"P", "6", "P6", "", "", "~CQC1   B12xxxxxx1"}), rec({"O", "1", "", "", "TSH"}),
           rec({"P", "7", "P7", "", "", "~CQC1   A12xxxxxxL"}), rec({"O", "1", "", "", "TSH"}),
           rec({"P", "8", "P8", "", "", "~CQC1   A12xxxxxx2123"}), rec({"O", "1", "", "", "TSH"})});
  // Trails list the innermost step first, with each outer step appended after " | ". A QC code
  // rejection puts its Process*Sample step before the patient trail.
  const QString patient = " | ProcessOrders::ValidatePatientData | Manager::m_objASTMManager_ValidatePatient";
  const QString order = " | ProcessOrders::ValidateOrderData | Manager::m_objASTMManager_ValidateOrder";
  struct Expected {
    int32_t number;
    QString source;
    // Only the first entry, the order refused for lack of a patient id, carries an extra text.
    QString said = {};
  };
  const QList<Expected> expected = {
      // Refused with its order, which it names.
      {LIS_MGR_ERROR_PATIENT_ID_EMPTY, order, "accession E1, test TSH: its patient record (name Doe) has no patient id; not stored"},
      {LIS_MGR_ERROR_PATIENT_ID_TOO_LONG, patient},
      // The first failing order ends its group: OK3 is not handled.
      {LIS_MGR_ERROR_SPECIMEN_ID_EMPTY, order},
      {LIS_MGR_ERROR_ADJUSTOR_NOT_FOUND, " | ProcessOrders::ProcessAdjustorSample" + patient},
      {LIS_MGR_ERROR_ADJUSTOR_NOT_NUMERIC, " | ProcessOrders::ProcessAdjustorSample" + patient},
      {LIS_MGR_ERROR_CONTROL_NOT_FOUND, " | ProcessOrders::ProcessControlSample" + patient},
      {LIS_MGR_ERROR_CONTROL_LEVEL_NOT_NUMERIC, " | ProcessOrders::ProcessControlSample" + patient},
      // A QC code is its samples' accession number: longer than 20, every order fails.
      {LIS_MGR_ERROR_SPECIMEN_ID_TOO_LONG, order},
  };
  const QList<typeErrorInfo> got = errors();
  // The size check comes first so the index loop cannot read past either list.
  ASSERT_EQ(got.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].Number, expected[i].number);
    EXPECT_EQ(got[i].Source, expected[i].source);
    EXPECT_EQ(got[i].AdditionalString, expected[i].said);
  }
  EXPECT_EQ(rows("LISTests"), 0);
  EXPECT_EQ(rows("Samples", "Sam_CreatedBy = 1"), 0);

  // The too-long specimen id alone, in a group of its own.
  receive({rec({"P", "1", "P9", "", "", "Doe"}), rec({"O", "1", tooLong, "", "TSH"}), rec({"O", "2", "OK9", "", "TSH"})});
  // As the first order of its group, the too-long accession is reported, and the rows check shows
  // OK9 behind it is not stored.
  EXPECT_EQ(errors().last().Number, LIS_MGR_ERROR_SPECIMEN_ID_TOO_LONG);
  EXPECT_EQ(rows("LISTests"), 0);
}

TEST_F(OrderDownload, OrdersOfALaterMessageWithoutTheirPatientRecordAreRefusedAndReported) {
  receive({rec({"P", "1", "PAT-1", "", "", "Doe"}), rec({"O", "1", "A1", "", "TSH"})});
  receive({rec({"O", "1", "A2", "", "FT4"}), rec({"O", "2", "A3", "", "CORT"})});
  // Two orders without a patient record give one report: the first refusal ends the group.
  ASSERT_EQ(errors().size(), 1);
  EXPECT_EQ(errors().first().Number, LIS_MGR_ERROR_PATIENT_ID_EMPTY);
  EXPECT_EQ(errors().first().Source, " | ProcessOrders::ValidateOrderData | Manager::m_objASTMManager_ValidateOrder");
  EXPECT_EQ(value("SELECT group_concat(LISTst_AccessionNum) FROM LISTests").toString(), "A1");
}

TEST_F(OrderDownload, RecordsHandedInThroughTheTestHookAreStoredAsFromTheLine) {
  command->ShutdownLIS();
  // Test mode is switched on in the row between a shutdown and a new start.
  configure(true, false);
  command->StartLIS(channel);
  auto orders = platform::astm::RecordDictionary::create();
  orders->addChild("O1", record({{platform::astm::ORDER_ACCESSION_NUMBER, "T1"}, {platform::astm::ORDER_TEST_ID, "TSH"}}));
  // Both orders share accession T1, so they must end up on one sample.
  orders->addChild("O2", record({{platform::astm::ORDER_ACCESSION_NUMBER, "T1"}, {platform::astm::ORDER_TEST_ID, "FT4"}}));
  // The header must carry the configured password and receiver, or the message would be refused.
  command->TESTReceiveLISData("H", record({{platform::astm::HEADER_PASSWORD, "Secret"},
                                           {platform::astm::HEADER_RECEIVER_ID, "VL1000"}}));
  command->TESTReceiveLISData("P", record({{platform::astm::PATIENT_PRACTICE_ID, "PAT-T"}, {platform::astm::PATIENT_NAME, "Hook"}}));
  command->TESTReceiveLISData("O", orders);
  command->TESTReceiveLISData("T", record({{platform::astm::TERM_CODE, "F"}}));
  // The rows are checked without pumping events: they are stored by the time the terminator
  // record's call returns.
  EXPECT_FALSE(command->InSessionFlag());
  EXPECT_EQ(value("SELECT group_concat(LISTst_TestName) FROM LISTests WHERE LISTst_PatientID = 'PAT-T'").toString(),
            "TSH,FT4");
  EXPECT_EQ(rows("Samples", "Sam_AccessionNum = 'T1'"), 1);
  // Orders handed in after the message ended have no patient record of their own.
  command->TESTReceiveLISData("H", record({{platform::astm::HEADER_PASSWORD, "Secret"},
                                           {platform::astm::HEADER_RECEIVER_ID, "VL1000"}}));
  command->TESTReceiveLISData("O", orders);
  command->TESTReceiveLISData("T", record({{platform::astm::TERM_CODE, "F"}}));
  // This refusal arrives as a queued event, so the test pumps until it is seen.
  ASSERT_TRUE(pumpUntil([&] { return !errors().isEmpty(); }));
  EXPECT_EQ(errors().last().Number, LIS_MGR_ERROR_PATIENT_ID_EMPTY);
  EXPECT_EQ(rows("LISTests"), 2);
}

TEST_F(OrderDownload, LineNoiseACutMessageAndARepeatedMessageLoseAndDuplicateNothing) {
  struct Case {
    const char* name;
    std::vector<lissim::Fault> faults;
  };
  const Case cases[] = {
      {"noise", {lissim::Fault::Noise}},
      {"cut half way", {lissim::Fault::CutMessage}},
      {"repeated", {lissim::Fault::Repeat}},
      {"noise, bad checksum, cut and repeated", {lissim::Fault::Noise, lissim::Fault::BadChecksum, lissim::Fault::CutMessage,
                                                 lissim::Fault::Repeat}},
  };
  // Each case uses fresh accessions (F1A, F1B, then F2A...), so its counts cannot mix with earlier
  // cases.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const QString a = QStringLiteral("F%1A").arg(n);
    const QString b = QStringLiteral("F%1B").arg(n);
    // Waiting for the simulator to go idle first ties the injected faults to this message, not the
    // previous one.
    ASSERT_TRUE(sim.waitFor([](const auto& s) { return s.idle; }, 10000));
    for (const lissim::Fault f : c.faults) sim.injectFault(f);
    sim.queueRecords({rec({"P", "1", a, "", "", "Doe,Ann"}), rec({"O", "1", a, "", "TSH"}), rec({"O", "2", a, "", "FT4"}),
                      rec({"P", "2", b, "", "", "~CQC1   A12xxxxxx2"}), rec({"O", "1", b, "", "TSH"})},
                     c.name);
    ASSERT_TRUE(sim.waitFor([](const auto& s) { return s.idle; }, 20000));
    ASSERT_TRUE(pumpUntil([&] { return rows("LISTests", QStringLiteral("LISTst_AccessionNum = '%1'").arg(a)) == 2; }));
    // Whatever came twice has been handed on by now; none of it stored twice.
    ASSERT_TRUE(pumpUntil([&] { return !command->InSessionFlag(); }));
    EXPECT_EQ(rows("LISTests", QStringLiteral("LISTst_AccessionNum = '%1'").arg(a)), 2);
    EXPECT_EQ(rows("LISTests", QStringLiteral("LISTst_PatientID = '%1'").arg(b)), 1);
    EXPECT_EQ(rows("Samples", QStringLiteral("Sam_AccessionNum = '%1'").arg(a)), 1);
    // One control sample per case, counted over all cases so far, so the total equals n.
    EXPECT_EQ(rows("ControlLevelSamples", QStringLiteral("CLS_SamplesID IN (SELECT Sam_ID FROM Samples WHERE "
                                                         "Sam_CreatedBy = 1)")),
              n);
  }
  // Cases two and four each inject one cut and one repeat, hence two of each.
  EXPECT_EQ(sim.state().messagesCut, 2);
  EXPECT_EQ(sim.state().repeatsSent, 2);
  // Each case stores three rows: two orders for a and one for b.
  EXPECT_EQ(rows("LISTests"), 3 * n);
  // The lab hears of each cut message, and of nothing else.
  QList<int32_t> numbers;
  for (const typeErrorInfo& e : errors()) numbers << e.Number;
  // Only the cut messages are reported, one MessageIncomplete each; noise, bad checksums and
  // repeats raise no event.
  EXPECT_EQ(numbers, QList<int32_t>(2, platform::astm::AstmError::MessageIncomplete));
}

}  // namespace
