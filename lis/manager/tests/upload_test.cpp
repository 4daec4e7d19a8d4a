// The result upload on the demo databases: which rows go, how they are grouped into patient, order
// and result records, and the values, flags, ranges and status each result record carries. The
// session's header object stands beside it, as in a send, so that the configuration row is read
// the way a send reads it.
#include "formatting/tests/formattertestdatabase.h"
#include "database/istrongbox.h"
#include "lis/manager/lismgrdawrapper.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/processhandshaking.h"
#include "lis/manager/processresults.h"
#include "lis/manager/singletons.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace hostlink;
using namespace platform::astm;
using typesetter::testsupport::FormatterTestDatabase;
using typesetter::testsupport::StoredResult;

namespace {

using Fields = QMap<int32_t, QString>;

// Collects only the integer-keyed entries, as text, so child records under string keys such as
// "O0" or "R1" are left out. A null record gives an empty map, and the map orders the fields by
// key.
Fields fieldsOf(const RecordPtr& record) {
  Fields out;
  if (!record) return out;
  for (const auto& [key, item] : *record)
    if (const auto* k = std::get_if<int32_t>(&key)) out.insert(*k, RecordDictionary::itemText(item));
  return out;
}

// String keys mark child records (P, O, R), taken in the record's own order. The record must not
// be null: unlike fieldsOf, it is dereferenced without a check.
QStringList childKeys(const RecordPtr& record) {
  QStringList out;
  for (const auto& [key, item] : *record)
    if (const auto* k = std::get_if<QString>(&key)) out << *k;
  return out;
}

// Gives nullptr when the parent is null or has no entry under the key.
RecordPtr child(const RecordPtr& record, const QString& key) {
  if (!record || !record->Exists(RecordKey(key))) return nullptr;
  return RecordDictionary::recordIn(record->Item(RecordKey(key)));
}

// The result record of each order, in message order.
QList<RecordPtr> resultRecords(const RecordPtr& message) {
  // Takes only each order's "R1" child, so there is one entry per order. For P2{O0,O1} and P3{O2}
  // that is three records, in that order.
  QList<RecordPtr> out;
  for (const QString& p : childKeys(message))
    for (const QString& o : childKeys(child(message, p))) out << child(child(child(message, p), o), "R1");
  return out;
}

// Each id is both key and value, with the key read as an int32 id.
RecordPtr idsOf(std::initializer_list<int32_t> ids) {
  auto d = RecordDictionary::create();
  for (int32_t id : ids) d->addField(id, id);
  return d;
}

class Upload : public ::testing::Test {
 protected:
  Upload() {
    // Resets first, so no configuration or sample id left by another test is seen. The sender id
    // 'VL1000' later comes back as RESULT_INSTRUMENT. Maker mode starts off; the cases at 510 turn
    // it on.
    Singletons::resetForTests();
    db.execute("UPDATE VarenluxConfiguration SET IC_LISSenderID = 'VL1000', IC_ZEPModeOn = 0");
    // Handshaking needs a data-access wrapper in Init, while the results object's Init takes none.
    handshaking = std::make_unique<ProcessHandshaking>();
    handshaking->Init(std::make_shared<LISMgrDAWrapper>());
    results = std::make_unique<ProcessResults>();
    results->Init();
  }
  ~Upload() override {
    // Both objects are dropped before the singletons are reset, so neither outlives the shared
    // state it was built on.
    results.reset();
    handshaking.reset();
    Singletons::resetForTests();
  }

  // As a send does it: select, read the configuration row with the header, build.
  RecordPtr upload(const RecordPtr& ids) {
    // No retrievable id gives nullptr, and the tests' ASSERT_TRUE on the message then fails.
    if (!results->RetrieveDataToSend(ids)) return nullptr;
    // The header is built between selection and build, as in a send. Test 655 shows
    // BuildResultsData fails with ObjectVariableNotSet once the configuration is gone.
    handshaking->BuildHandshakingData();
    return results->BuildResultsData();
  }
  RecordPtr upload(std::initializer_list<int32_t> ids) { return upload(idsOf(ids)); }

  // PS_Sex 2 comes back as PATIENT_SEX "F", the date of birth as "19700517", and "ID-"+accession
  // as PATIENT_PRACTICE_ID. The name goes as "Last,First", or the last name alone when the first
  // name is empty.
  int32_t patient(const QString& accession, const QString& last = "Smith", const QString& first = "Ann") {
    const int32_t sample = db.addSample(1, 20, 7, accession);
    db.execute("UPDATE PatientSamples SET PS_LName = ?, PS_FName = ?, PS_Identifier = ?, PS_Sex = 2, PS_DOB = ?, "
               "PS_Physician = 'Dr Who' WHERE PS_SamplesID = ?",
               {last, first, "ID-" + accession, platform::OleDate::fromParts(1970, 5, 17), sample});
    return sample;
  }
  // A finished result of the sample, stored as the row says, by operator "lab1".
  int32_t result(int32_t sample, StoredResult row = {}) {
    // The result takes its sample's Sam_Type, so the stored result's type matches the kind of
    // sample it is linked to.
    row.type = db.scalar("SELECT Sam_Type FROM Samples WHERE Sam_ID = ?", {sample}).toInt();
    const int32_t id = db.store(row);
    // 'lab1' becomes RESULT_OPERATOR_ID. Res_CorrectedCPS 12345 appears as ORDER_LAB_ONE in maker
    // mode (see 532).
    db.execute("UPDATE Results SET Res_SamplesID = ?, Res_UserID = 'lab1', Res_CorrectedCPS = 12345 WHERE Res_ID = ?",
               {sample, id});
    return id;
  }
  void lisTest(int32_t resultId, const QString& patientId, const QString& priority = "S") {
    // The order and collect dates come back as ORDER_REQUESTED_DATETIME and
    // ORDER_COLLECTION_DATETIME. In maker mode 'u1' goes out as PATIENT_SPECIAL_ONE and 'u2' as
    // ORDER_USER_ONE.
    db.execute("INSERT INTO LISTests (LISTst_ResultsID, LISTst_PatientID, LISTst_Priority, LISTst_OrderDate, "
               "LISTst_CollectTime, LISTst_UserOne, LISTst_UserTwo) VALUES (?, ?, ?, '20251020', '20251020063000', "
               "'u1', 'u2')",
               {resultId, patientId, priority});
  }

  // Field db: the test database whose rows every helper writes.
  FormatterTestDatabase db;
  std::unique_ptr<ProcessHandshaking> handshaking;
  std::unique_ptr<ProcessResults> results;
};

// A ProcessResults built on its own wrapper reads none of its three record sets at Init: each
// stays both BOF and EOF, that is empty.
TEST_F(Upload, NothingStoredIsReadAtStart) {
  // Stored results, tagged for the LIS and not, with their samples and order rows.
  const int32_t sample = patient("S1");
  const int32_t tagged = result(sample);
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = ?", {tagged});
  lisTest(result(sample), "P1");
  auto wrapper = std::make_shared<LISMgrDAWrapper>();
  // The wrapper is shared, so the test can look into the same strongbox that fresh uses.
  auto fresh = std::make_unique<ProcessResults>(wrapper);
  fresh->Init();
  for (const auto member : {strongbox::KITS_RESULTS_SAMPLES_LISTESTS_OJ, strongbox::PS_AND_SAMPLES,
                            strongbox::TESTS_AND_TESTRANGES}) {
    SCOPED_TRACE(static_cast<int>(member));
    EXPECT_TRUE(wrapper->Strongbox()->IsBOF(member) && wrapper->Strongbox()->IsEOF(member));
  }
  // An upload still finds what it asks for.
  ASSERT_TRUE(fresh->RetrieveDataToSend(idsOf({tagged})));
  handshaking->BuildHandshakingData();
  const RecordPtr message = fresh->BuildResultsData();
  ASSERT_TRUE(message);
  ASSERT_EQ(resultRecords(message).size(), 1);
  EXPECT_EQ(resultRecords(message)[0]->fieldText(RESULT_RECORD_KEY), QString::number(tagged));
}

TEST_F(Upload, WhichRowsGo) {
  const int32_t sample = patient("A1");
  const int32_t tagged = result(sample);
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = ?", {tagged});
  const int32_t untagged = result(sample);
  // An empty id dictionary and an id with no row both give false, so upload() would return
  // nullptr.
  EXPECT_FALSE(results->RetrieveDataToSend(RecordDictionary::create()));
  EXPECT_FALSE(results->RetrieveDataToSend(idsOf({9999})));  // no such result
  // The caller's ids decide, not the tag; ids without a row are dropped.
  const RecordPtr message = upload({untagged, 9999});
  ASSERT_TRUE(message);
  ASSERT_EQ(resultRecords(message).size(), 1);
  EXPECT_EQ(resultRecords(message)[0]->fieldText(RESULT_RECORD_KEY), QString::number(untagged));
  // Ids given as text count when they are whole numbers; anything else never reaches the query.
  auto textual = RecordDictionary::create();
  // A text key holding a whole number is taken as that result id.
  textual->Add(RecordKey(QString::number(tagged)), 1);
  ASSERT_TRUE(upload(textual));
  auto hostile = RecordDictionary::create();
  // A text key that is not a whole number raises TypeMismatch from RetrieveDataToSend instead of
  // being selected on.
  hostile->Add(RecordKey(QStringLiteral("1) OR (1=1")), 1);
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { results->RetrieveDataToSend(hostile); }),
            platform::RuntimeError::TypeMismatch);
}

// The request order b1, a2, a1 does not decide the output. Sample A's results come first, a1
// before a2. Order keys O0 to O2 run across the whole message, not per patient.
TEST_F(Upload, OnePatientRecordPerSampleAndEachResultOnce) {
  const int32_t a = patient("A1");
  const int32_t b = patient("B1", "Doe", "");
  const int32_t a1 = result(a);
  const int32_t b1 = result(b);
  const int32_t a2 = result(a);
  // a1 is linked to two LIS test rows: it goes once, with the first of them.
  lisTest(a1, "LISPAT", "S");
  // a1 has a second LIS row with priority R, yet O0 carries "S": only the first row is used, and
  // a1 appears once.
  lisTest(a1, "LISPAT", "R");
  const RecordPtr message = upload({b1, a2, a1});
  ASSERT_TRUE(message);
  EXPECT_EQ(childKeys(message), (QStringList{"P2", "P3"}));
  EXPECT_EQ(childKeys(child(message, "P2")), (QStringList{"O0", "O1"}));
  EXPECT_EQ(childKeys(child(message, "P3")), (QStringList{"O2"}));
  QStringList keys;
  for (const RecordPtr& r : resultRecords(message)) keys << r->fieldText(RESULT_RECORD_KEY);
  EXPECT_EQ(keys, (QStringList{QString::number(a1), QString::number(a2), QString::number(b1)}));
  EXPECT_EQ(fieldsOf(child(message, "P2")),
            (Fields{{PATIENT_RECORD_TYPE, "P"}, {PATIENT_PRACTICE_ID, "ID-A1"}, {PATIENT_NAME, "Smith,Ann"},
                    {PATIENT_BIRTHDATE, "19700517"}, {PATIENT_SEX, "F"}}));
  // With an empty first name there is no trailing comma, just "Doe".
  EXPECT_EQ(child(message, "P3")->fieldText(PATIENT_NAME), "Doe");
  EXPECT_EQ(fieldsOf(child(child(message, "P2"), "O0")),
            (Fields{{ORDER_RECORD_TYPE, "O"}, {ORDER_ACCESSION_NUMBER, "A1"}, {ORDER_TEST_ID, "TSH"},
                    {ORDER_DILUTION, "1"}, {ORDER_PRIORITY, "S"}, {ORDER_REQUESTED_DATETIME, "20251020"},
                    {ORDER_COLLECTION_DATETIME, "20251020063000"}, {ORDER_PHYSICIAN, "Dr Who"}}));
  // A never-sent result in range: value 2.50 with flag N and status F. The instrument is the
  // configured sender id.
  EXPECT_EQ(fieldsOf(resultRecords(message)[0]),
            (Fields{{RESULT_RECORD_TYPE, "R"}, {RESULT_OPERATOR_ID, "lab1"},
                    {RESULT_START_DATETIME, "20251020060000"}, {RESULT_END_DATETIME, "20251020071200"},
                    {RESULT_TEST_ID, "TSH"}, {RESULT_RANGE_HIGH, "4.00"}, {RESULT_RANGE_LOW, "0.400"},
                    {RESULT_RANGE_MAXIMUM, "100"}, {RESULT_RANGE_MINIMUM, "0.0100"}, {RESULT_UNITS, "mIU/L"},
                    {RESULT_VALUE, "2.50"}, {RESULT_ABNORMAL_FLAGS, "N"}, {RESULT_INSTRUMENT, "VL1000"},
                    {RESULT_RECORD_KEY, QString::number(a1)}, {RESULT_STATUS, "F"}, {RESULT_NATURE_OF_TESTING, "N"}}));
}

TEST_F(Upload, PatientAndOrderFieldsBySampleKindAndMakerMode) {
  struct Case {
    const char* what;
    int16_t sampleType;
    bool patientRow;
    bool makerMode;
    Fields patient;
    QList<int32_t> orderKeysBesideTheCommonOnes;
  };
  const Fields lisPatient{{PATIENT_RECORD_TYPE, "P"}, {PATIENT_PRACTICE_ID, "LISPAT"}};
  const Case cases[] = {
      {"control: the LIS test row's patient id, no physician", 2, false, false, lisPatient, {}},
      {"verifier in maker mode", 4, false, true,
       Fields{{PATIENT_RECORD_TYPE, "P"}, {PATIENT_PRACTICE_ID, "LISPAT"}, {PATIENT_SPECIAL_ONE, "u1"}},
       {ORDER_INSTRUMENT_SPECIMEN_ID, ORDER_USER_ONE, ORDER_LAB_ONE, ORDER_LAB_TWO}},
      {"patient without a patient row: only the type, and no physician of another patient", 1, false, false,
       Fields{{PATIENT_RECORD_TYPE, "P"}}, {ORDER_PHYSICIAN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // -1 turns maker mode on, 0 turns it off.
    db.execute("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = ?", {c.makerMode ? -1 : 0});
    // A patient shown before, whose physician must not carry over.
    const int32_t before = result(patient("X1"));
    const int32_t sample = db.addSample(c.sampleType, 20, 9, "S9");
    // Only the patient-sample case loses its PatientSamples row; the control and verifier cases
    // keep theirs.
    if (!c.patientRow && c.sampleType == 1) db.execute("DELETE FROM PatientSamples WHERE PS_SamplesID = ?", {sample});
    const int32_t id = result(sample);
    lisTest(id, "LISPAT");
    const RecordPtr message = upload({before, id});
    ASSERT_TRUE(message);
    ASSERT_EQ(childKeys(message).size(), 2);
    // The second patient record belongs to the case's sample, because `before` is requested first.
    const RecordPtr p = child(message, childKeys(message)[1]);
    EXPECT_EQ(fieldsOf(p), c.patient);
    const Fields order = fieldsOf(child(p, childKeys(p)[0]));
    static const QList<int32_t> kCommon = {ORDER_RECORD_TYPE, ORDER_ACCESSION_NUMBER, ORDER_TEST_ID, ORDER_DILUTION,
                                           ORDER_PRIORITY, ORDER_REQUESTED_DATETIME, ORDER_COLLECTION_DATETIME};
    // QMap keys come back sorted, so the extra keys are compared in field-key order.
    QList<int32_t> beside;
    for (int32_t key : order.keys())
      if (!kCommon.contains(key)) beside << key;
    EXPECT_EQ(beside, c.orderKeysBesideTheCommonOnes);
    if (c.makerMode) {
      // "9" is the third argument given to addSample at 513.
      EXPECT_EQ(order.value(ORDER_INSTRUMENT_SPECIMEN_ID), "9");
      EXPECT_EQ(order.value(ORDER_USER_ONE), "u2");
      EXPECT_EQ(order.value(ORDER_LAB_ONE), "12345");
      EXPECT_EQ(order.value(ORDER_LAB_TWO), "2401");
    } else if (c.sampleType == 1) {
      // For the patient without a row, the physician field is present but empty rather than absent
      // (it is in the extra keys).
      EXPECT_EQ(order.value(ORDER_PHYSICIAN), "");
    }
  }
}

// A StoredResult left at its defaults gives the normal TSH value 2.50. The cases change one or two
// members each.
TEST_F(Upload, ValuesFlagsAndStatus) {
  struct Case {
    const char* what;
    std::function<void(StoredResult&)> stored;
    QString value;
    QString flag;
    QString units;
    int16_t sendCount = 0;
    QString status = "F";
  };
  const Case cases[] = {
      {"a normal value", [](auto&) {}, "2.50", "N", "mIU/L"},
      {"above the normal range", [](auto& r) { r.dose = 5.0; }, "5.00", "H", "mIU/L"},
      {"below the normal range", [](auto& r) { r.dose = 0.2; }, "0.200", "L", "mIU/L"},
      {"above the assay maximum: the limit with >", [](auto& r) { r.dose = 250.0; }, "100", ">", "mIU/L"},
      {"diluted above 1000", [](auto& r) { r.dose = 1500.0; r.dilution = 10.0; }, "1000", ">", "mIU/L"},
      {"below the assay minimum: the limit with <", [](auto& r) { r.dose = 0.004; }, "0.0100", "<", "mIU/L"},
      {"still in progress: no value, flag N", [](auto& r) { r.status = 10; }, "", "N", ""},
      {"not reportable: no value, no flag", [](auto& r) { r.status = 42; r.dose = 0.0; }, "", "", ""},
      {"no dose: no value, no flag", [](auto& r) { r.dose = -999.0; }, "", "", ""},
      {"qualitative negative", [](auto& r) { r.kit = 8; r.dose = -999.0; r.flag = 0; }, "0", "N", ""},
      {"qualitative positive", [](auto& r) { r.kit = 8; r.dose = -999.0; r.flag = 1; }, "1", "N", ""},
      {"qualitative indeterminate", [](auto& r) { r.kit = 8; r.dose = -999.0; r.flag = 2; }, "2", "N", ""},
      {"sent before: status R", [](auto&) {}, "2.50", "N", "mIU/L", 1, "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredResult row;
    c.stored(row);
    const int32_t id = result(patient("V1"), row);
    // Any send count above zero turns RESULT_STATUS from "F" to "R".
    db.execute("UPDATE Results SET Res_LISSendCount = ? WHERE Res_ID = ?", {c.sendCount, id});
    const RecordPtr message = upload({id});
    ASSERT_TRUE(message);
    // value(0) gives a null RecordPtr when there is no record, and fieldsOf then gives an empty
    // map, so the expectations fail instead of crashing.
    const Fields r = fieldsOf(resultRecords(message).value(0));
    EXPECT_EQ(r.value(RESULT_VALUE), c.value);
    EXPECT_EQ(r.value(RESULT_ABNORMAL_FLAGS), c.flag);
    EXPECT_EQ(r.value(RESULT_UNITS), c.units);
    EXPECT_EQ(r.value(RESULT_STATUS), c.status);
  }
}

// -1 turns a setting on. Only the 26-and-27 setting changes the HCG value, from "25.0" to its flag
// "1". TSH stays "2.50" in every case.
TEST_F(Upload, QualitativeOnlySettingsFollowTheFormula) {
  // HCG (formula 26) follows the second setting, TSH the first; both are read when the session starts.
  struct Case {
    const char* what;
    bool general;
    bool forFormulas26And27;
    QString tsh;
    QString hcg;
  };
  const Case cases[] = {
      {"both off", false, false, "2.50", "25.0"},
      {"formulas 26 and 27 only", false, true, "2.50", "1"},
      {"general only: HCG still sends its value", true, false, "2.50", "25.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db.execute("UPDATE VarenluxConfiguration SET IC_LISQualOnlySend = ?, IC_LISHepQualOnlySend = ?",
               {c.general ? -1 : 0, c.forFormulas26And27 ? -1 : 0});
    // A new object is built and the header rebuilt before Init, so Init reads this case's settings
    // and not those of the case before.
    results = std::make_unique<ProcessResults>();
    handshaking->BuildHandshakingData();
    results->Init();
    StoredResult hcg;
    hcg.kit = 7;
    hcg.flag = 1;
    hcg.adjustment = 13;
    const int32_t sample = patient("Q1");
    const RecordPtr message = upload({result(sample), result(sample, hcg)});
    ASSERT_TRUE(message);
    const QList<RecordPtr> records = resultRecords(message);
    ASSERT_EQ(records.size(), 2);
    // records[0] is TSH because result(sample) is stored first.
    EXPECT_EQ(records[0]->fieldText(RESULT_VALUE), c.tsh);
    EXPECT_EQ(records[1]->fieldText(RESULT_VALUE), c.hcg);
  }
}

TEST_F(Upload, RangesAreScaledAndSentWithoutGrouping) {
  // HCG: reporting factor 10, 3 digits, assay 1 to 1000, normal 0 to 5.
  StoredResult hcg;
  hcg.kit = 7;
  hcg.adjustment = 13;
  hcg.dose = 150.5;
  // IC_DecimalFormat 2 gives a comma and 1 a point. Either way a four- or five-digit number goes
  // without a grouping separator.
  for (const bool european : {false, true}) {
    SCOPED_TRACE(european ? "European decimals" : "US decimals");
    db.execute("UPDATE VarenluxConfiguration SET IC_DecimalFormat = ?", {european ? 2 : 1});
    results = std::make_unique<ProcessResults>();
    handshaking->BuildHandshakingData();
    results->Init();
    const RecordPtr message = upload({result(patient("R1"), hcg)});
    ASSERT_TRUE(message);
    const Fields r = fieldsOf(resultRecords(message).value(0));
    // The decimal separator stays, in the lab's format.
    EXPECT_EQ(r.value(RESULT_RANGE_MAXIMUM), "10000");
    EXPECT_EQ(r.value(RESULT_RANGE_MINIMUM), european ? "10,0" : "10.0");
    EXPECT_EQ(r.value(RESULT_RANGE_HIGH), european ? "50,0" : "50.0");
    EXPECT_EQ(r.value(RESULT_RANGE_LOW), european ? "0,00" : "0.00");
    // 150.5 × 10 = 1505, shown to three digits as "1510".
    EXPECT_EQ(r.value(RESULT_VALUE), "1510");
  }
}

TEST_F(Upload, ATestWithoutARangeRowGoesUnderItsOwnName) {
  // With no range rows for TR_TestsID 6, the HCG record (the second) still carries its test id and
  // value but sends empty ranges.
  db.execute("DELETE FROM TestRanges WHERE TR_TestsID = 6");
  StoredResult hcg;
  hcg.kit = 7;
  hcg.adjustment = 13;
  const int32_t sample = patient("N1");
  const RecordPtr message = upload({result(sample), result(sample, hcg)});  // TSH is shown first
  ASSERT_TRUE(message);
  const Fields r = fieldsOf(resultRecords(message).value(1));
  EXPECT_EQ(r.value(RESULT_TEST_ID), "HCG");
  EXPECT_EQ(r.value(RESULT_RANGE_HIGH), "");
  EXPECT_EQ(r.value(RESULT_RANGE_MAXIMUM), "");
  EXPECT_EQ(r.value(RESULT_VALUE), "25.0");
}

TEST_F(Upload, FailuresCarryTheTrail) {
  const int32_t id = result(patient("E1"));
  ASSERT_TRUE(results->RetrieveDataToSend(idsOf({id})));
  // Resetting the configuration makes BuildResultsData fail in LoadPatientData. The source lists
  // the callee first and then its caller.
  Singletons::configuration().reset();  // as after the header object has gone
  const platform::Error e = platform::testing::expectedError([&] { results->BuildResultsData(); });
  EXPECT_EQ(e.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(e.source().endsWith(" | ProcessResults::LoadPatientData | ProcessResults::BuildResultsData"))
      << e.source().toStdString();
}

}  // namespace
