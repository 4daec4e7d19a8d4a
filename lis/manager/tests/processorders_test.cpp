// The order download on the demo database: patient records and their orders become LISTests rows
// and one sample each (patient, control, adjustor or verifier by the QC code), with every check and
// error number, names with quotes matched as data, orders without their patient record refused,
// a repeated message stored once, and failures that leave nothing half stored.
#include "database/tests/strongboxtestdatabase.h"
#include "database/istrongbox.h"
#include "lis/manager/lismgrdawrapper.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/patientsample.h"
#include "lis/manager/processorders.h"
#include "lis/manager/singletons.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace hostlink;
using namespace platform::astm;
using platform::testing::caughtError;
using platform::testing::caughtErrorNumber;

namespace {

using Fields = std::initializer_list<std::pair<int32_t, QString>>;

RecordPtr record(const char* type, Fields fields) {
  auto r = RecordDictionary::create();
  r->addField(0, QString::fromLatin1(type));
  for (const auto& [key, value] : fields) r->addField(key, value);
  return r;
}

RecordPtr patient(const QString& id, const QString& name, Fields more = {}) {
  RecordPtr p = record("P", {{PATIENT_PRACTICE_ID, id}, {PATIENT_NAME, name}});
  for (const auto& [key, value] : more) p->addField(key, value);
  return p;
}

RecordPtr order(const QString& accession, const QString& test, Fields more = {}) {
  RecordPtr o = record("O", {{ORDER_ACCESSION_NUMBER, accession}, {ORDER_TEST_ID, test}});
  for (const auto& [key, value] : more) o->addField(key, value);
  return o;
}

RecordPtr header(const QString& stamp) { return record("H", {{HEADER_SENDER_ID, "LIS"}, {HEADER_DATETIME, stamp}}); }

class Orders : public ::testing::Test {
 protected:
  Orders() {
    Singletons::resetForTests();
    // An adjustor "~ATS'H  1234562" and controls "~CQC'1  A12" (active) and "~COLD   B12" (inactive).
    db.execute("INSERT INTO Tests (Tests_ID, Tests_Name) VALUES (50, 'TS''H')");
    db.execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_Active) VALUES (50, 50, 123, -1)");
    db.execute("INSERT INTO Adjustors (Adj_ID, Adj_KitsID, Adj_LotNum, Adj_Level) VALUES (50, 50, 456, 2), (51, 50, 456, 1)");
    db.execute("INSERT INTO Controls (Ctl_ID, Ctl_Name, Ctl_LotNum, Ctl_Active) VALUES (50, 'QC''1', 'A12', -1), "
               "(51, 'OLD', 'B12', 0)");
    orders = std::make_unique<ProcessOrders>();
    orders->Init(std::make_shared<LISMgrDAWrapper>());
  }
  ~Orders() override {
    orders.reset();
    Singletons::resetForTests();
  }

  int count(const QString& table, const QString& where = "1 = 1") {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
  }
  QString column(const QString& sql) { return db.scalar(sql).toString(); }
  // A LISTests column of every row, oldest first, joined with ";".
  QString testsColumn(const QString& expression) {
    return column(QStringLiteral("SELECT group_concat(v, ';') FROM (SELECT %1 AS v FROM LISTests ORDER BY LISTst_ID)")
                      .arg(expression));
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  std::unique_ptr<ProcessOrders> orders;
};

TEST_F(Orders, APatientRecordWithThreeOrdersGivesThreeRowsAndOneSample) {
  ASSERT_TRUE(orders->ValidatePatientData(
      patient(" PAT-1 ", "Smith, Ann", {{PATIENT_BIRTHDATE, "19700102"}, {PATIENT_SEX, "F"}, {PATIENT_SPECIAL_ONE, "ward 3"},
                                        {PATIENT_PHYSICIAN, "Dr Record"}})));
  EXPECT_TRUE(orders->ValidateOrderData(order("ACC1", "TSH",
                                              {{ORDER_PHYSICIAN, "Dr First"}, {ORDER_PRIORITY, " S "},
                                               {ORDER_REQUESTED_DATETIME, "20261212083000"},
                                               {ORDER_COLLECTION_DATETIME, "20261212080000"},
                                               {ORDER_USER_ONE, "u2"}, {ORDER_DILUTION, "4"}})));
  EXPECT_TRUE(orders->ValidateOrderData(order("ACC2", "FT4", {{ORDER_PHYSICIAN, "Dr Second"}})));
  EXPECT_TRUE(orders->ValidateOrderData(order("ACC3", "CORT")));

  EXPECT_EQ(testsColumn("LISTst_AccessionNum || '/' || LISTst_TestName"), "ACC1/TSH;ACC2/FT4;ACC3/CORT");
  EXPECT_EQ(testsColumn("LISTst_PatientID || '|' || LISTst_LastName || '|' || LISTst_FirstName || '|' || LISTst_Sex || "
                        "'|' || LISTst_DOB || '|' || LISTst_UserOne || '|' || LISTst_SampleType || '|' || "
                        "LISTst_ResultsID"),
            "PAT-1|Smith| Ann|F|19700102|ward 3|1|0;PAT-1|Smith| Ann|F|19700102|ward 3|1|0;"
            "PAT-1|Smith| Ann|F|19700102|ward 3|1|0");
  EXPECT_EQ(column("SELECT LISTst_Priority || '|' || LISTst_OrderDate || '|' || LISTst_CollectTime || '|' || "
                   "LISTst_UserTwo || '|' || LISTst_Physician FROM LISTests WHERE LISTst_AccessionNum = 'ACC1'"),
            "S|20261212083000|20261212080000|u2|Dr First");
  EXPECT_EQ(testsColumn("LISTst_Physician"), "Dr First;Dr Second;");

  // One sample, with the accession number and physician of the first order.
  ASSERT_EQ(count("PatientSamples"), 1);
  EXPECT_EQ(column("SELECT Sam_AccessionNum || '|' || PS_Physician || '|' || PS_Identifier || '|' || PS_LName || '|' || "
                   "PS_FName || '|' || PS_Sex || '|' || Sam_CreatedBy || '|' || Sam_Type FROM PatientSamples, Samples "
                   "WHERE PS_SamplesID = Sam_ID"),
            "ACC1|Dr First|PAT-1|Smith| Ann|2|1|1");
  EXPECT_DOUBLE_EQ(db.scalar("SELECT PS_DOB FROM PatientSamples").toDouble(), platform::OleDate::fromDate(QDate(1970, 1, 2)));
  EXPECT_EQ(Singletons::lastCreatedSampleId(), db.scalar("SELECT PS_ID FROM PatientSamples").toInt());
}

TEST_F(Orders, NamesSexAndBirthDatesAreReadAsReceived) {
  struct Case {
    const char* name;
    const char* sex;
    const char* birth;
    const char* last;
    const char* first;
    int sexCode;
    double dob;
  };
  const double jan2 = platform::OleDate::fromDate(QDate(1970, 1, 2));
  const Case cases[] = {
      {"Smith", "M", "1970-01-02", "Smith", "", 1, jan2},
      {",Ann", "f", "1/2/1970", "", "Ann", 0, jan2},
      {"Doe,Jane,Q", "female", "197001021230", "Doe", "Jane,Q", 0, jan2},
      {"~aLower", "", "not a date", "~aLower", "", 0, 0.0},  // a QC code is upper case: this is a patient
      {"Doe^Jane", "F", "19701302", "Doe^Jane", "", 2, 0.0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString accession = QStringLiteral("N%1").arg(++n);
    ASSERT_TRUE(orders->ValidatePatientData(patient("P", c.name, {{PATIENT_SEX, c.sex}, {PATIENT_BIRTHDATE, c.birth}})));
    ASSERT_TRUE(orders->ValidateOrderData(order(accession, "TSH")));
    EXPECT_EQ(column(QStringLiteral("SELECT LISTst_LastName || '|' || LISTst_FirstName || '|' || LISTst_Sex || '|' || "
                                    "LISTst_DOB || '|' || LISTst_SampleType FROM LISTests WHERE LISTst_AccessionNum = '%1'")
                         .arg(accession)),
              QStringLiteral("%1|%2|%3|%4|1").arg(c.last, c.first, c.sex, c.birth));
    const QString where = QStringLiteral("PS_SamplesID = (SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum = '%1')").arg(accession);
    EXPECT_EQ(db.scalar("SELECT PS_Sex FROM PatientSamples WHERE " + where).toInt(), c.sexCode);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT PS_DOB FROM PatientSamples WHERE " + where).toDouble(), c.dob);
  }
}

TEST_F(Orders, PatientAndSpecimenIdsAreCheckedNeverCut) {
  const QString twenty(20, QLatin1Char('7'));
  const QString twentyOne(21, QLatin1Char('7'));
  struct Case {
    QString name;
    QString patientId;
    QString accession;
    int32_t error;
    bool stored;
  };
  const Case cases[] = {
      {"patient id missing", "", "A1", LIS_MGR_ERROR_PATIENT_ID_EMPTY, false},
      {"patient id of 21", twentyOne, "A1", LIS_MGR_ERROR_PATIENT_ID_TOO_LONG, false},
      {"patient id of 20", twenty, "A1", 0, true},
      {"accession missing", "P1", "  ", LIS_MGR_ERROR_SPECIMEN_ID_EMPTY, false},
      {"accession of 21", "P1", twentyOne, LIS_MGR_ERROR_SPECIMEN_ID_TOO_LONG, false},
      {"accession of 20", "P1", twenty, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    db.execute("DELETE FROM LISTests");
    const platform::Error patientError = caughtError([&] { orders->ValidatePatientData(patient(c.patientId, "Doe")); });
    bool stored = false;
    const platform::Error orderError = caughtError([&] { stored = orders->ValidateOrderData(order(c.accession, "TSH")); });
    const platform::Error& raised = patientError.number() != 0 ? patientError : orderError;
    EXPECT_EQ(raised.number(), c.error);
    if (c.error != 0) {
      EXPECT_EQ(raised.source(), patientError.number() != 0 ? " | ProcessOrders::ValidatePatientData"
                                                            : " | ProcessOrders::ValidateOrderData");
    }
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(count("LISTests"), c.stored ? 1 : 0);
    if (c.stored) {
      EXPECT_EQ(testsColumn("LISTst_PatientID || '/' || LISTst_AccessionNum"), c.patientId + "/" + c.accession);
    }
  }
  // A failing order leaves its patient accepted: the next order is stored.
  ASSERT_TRUE(orders->ValidatePatientData(patient("P2", "Doe")));
  EXPECT_EQ(caughtErrorNumber([&] { orders->ValidateOrderData(order("", "TSH")); }), LIS_MGR_ERROR_SPECIMEN_ID_EMPTY);
  EXPECT_TRUE(orders->ValidateOrderData(order("B2", "TSH")));
  EXPECT_EQ(count("LISTests", "LISTst_PatientID = 'P2'"), 1);
}

TEST_F(Orders, QcCodesMakeTheirSamples) {
  struct Case {
    const char* name;
    const char* code;
    int32_t error;
    const char* table;  // the link table the sample goes to
    const char* link;   // its columns, as stored
  };
  const Case cases[] = {
      {"adjustor", "~ATS'H  1234562", 0, "AdjustorSamples", "AS_AdjustorsID || '|' || AS_Status"},
      {"adjustor level is the last character", "~ATS'H  123456xx1", 0, "AdjustorSamples", "AS_AdjustorsID"},
      {"adjustor without match", "~ATS'H  1234563", LIS_MGR_ERROR_ADJUSTOR_NOT_FOUND, nullptr, nullptr},
      {"adjustor kit lot not numeric", "~ATS'H  1x34562", LIS_MGR_ERROR_ADJUSTOR_NOT_NUMERIC, nullptr, nullptr},
      {"adjustor level not numeric", "~ATS'H  123456L", LIS_MGR_ERROR_ADJUSTOR_NOT_NUMERIC, nullptr, nullptr},
      {"adjustor code short", "~ATSH  1231", LIS_MGR_ERROR_ADJUSTOR_NOT_NUMERIC, nullptr, nullptr},
      {"control", "~CQC'1  A12xxxxxx3", 0, "ControlLevelSamples", "CLS_ControlsID || '|' || CLS_LevelNum"},
      {"control only inactive", "~COLD   B12xxxxxx1", LIS_MGR_ERROR_CONTROL_NOT_FOUND, nullptr, nullptr},
      {"control level a letter", "~CQC'1  A12xxxxxxH", LIS_MGR_ERROR_CONTROL_LEVEL_NOT_NUMERIC, nullptr, nullptr},
      {"control code short", "~CQC'1  A12", LIS_MGR_ERROR_CONTROL_LEVEL_NOT_NUMERIC, nullptr, nullptr},
      {"control name that is SQL", "~CQ' OR 'A1xxxxxx1", LIS_MGR_ERROR_CONTROL_NOT_FOUND, nullptr, nullptr},
      {"verifier", "~VTSH   V071 0.512.5", 0, "VerifierSamples",
       "VS_LotNum || '|' || VS_Level || '|' || VS_LowRange || '|' || VS_HighRange"},
      {"verifier level letter, ranges not numbers", "~VTSH   V07Alow high", 0, "VerifierSamples",
       "VS_LotNum || '|' || VS_Level || '|' || VS_LowRange || '|' || VS_HighRange"},
      {"verifier blank level, short", "~VTSH   V07", 0, "VerifierSamples",
       "VS_LotNum || '|' || VS_Level || '|' || VS_LowRange || '|' || VS_HighRange"},
  };
  const QMap<QString, QString> expectedLink = {
      {"adjustor", "50|0"},
      {"adjustor level is the last character", "51"},
      {"control", "50|3"},
      {"verifier", "V07|49|0.5|12.5"},
      {"verifier level letter, ranges not numbers", "V07|65|0.0|0.0"},
      {"verifier blank level, short", "V07|0|0.0|0.0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString code = QString::fromLatin1(c.code);
    db.execute("DELETE FROM LISTests");
    const platform::Error rejected =
        caughtError([&] { orders->ValidatePatientData(patient(QStringLiteral("QC%1").arg(++n), code + ",ignored")); });
    EXPECT_EQ(rejected.number(), c.error);
    const bool stored = orders->ValidateOrderData(order("ACC-IGNORED", "TSH"));
    if (c.error != 0) {
      EXPECT_FALSE(stored);
      EXPECT_EQ(count("LISTests"), 0);
      EXPECT_TRUE(rejected.source().startsWith(" | ProcessOrders::Process")) << rejected.source().toStdString();
      EXPECT_TRUE(rejected.source().endsWith(" | ProcessOrders::ValidatePatientData"));
      continue;
    }
    ASSERT_TRUE(stored);
    // The code stands for accession number and last name; a QC sample has no sex or birth date.
    EXPECT_EQ(testsColumn("LISTst_AccessionNum || '|' || LISTst_LastName || '|' || LISTst_FirstName || '|' || "
                          "LISTst_Sex || '|' || LISTst_DOB"),
              code + "|" + code + "|ignored||");
    const QString keyColumn = QString::fromLatin1(c.table).left(2) == "Ad"   ? "AS"
                              : QString::fromLatin1(c.table).left(2) == "Co" ? "CLS"
                                                                              : "VS";
    const QString sql = QStringLiteral("SELECT %1 || '#' || Sam_CreatedBy || '#' || Sam_Type || '#' || %2_ID FROM %3 "
                                       "JOIN Samples ON Sam_ID = %2_SamplesID WHERE Sam_AccessionNum = ?")
                            .arg(QString::fromLatin1(c.link), keyColumn, QString::fromLatin1(c.table));
    const QStringList parts = db.scalar(sql, {code}).toString().split('#');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], expectedLink.value(c.name));
    EXPECT_EQ(parts[1], "1");
    EXPECT_EQ(parts[2], keyColumn == "AS" ? "3" : keyColumn == "CLS" ? "2" : "4");
    // The published id is the link row's key, not the sample's.
    EXPECT_EQ(QString::number(Singletons::lastCreatedSampleId()), parts[3]);
  }
}

TEST_F(Orders, AnOrderWithoutItsPatientRecordIsRefusedAndReported) {
  // Before any patient record.
  orders->BeginMessage(header("20261212100000"));
  EXPECT_EQ(caughtErrorNumber([&] { orders->ValidateOrderData(order("X1", "TSH")); }), LIS_MGR_ERROR_PATIENT_ID_EMPTY);
  ASSERT_TRUE(orders->ValidatePatientData(patient("P1", "Doe")));
  ASSERT_TRUE(orders->ValidateOrderData(order("A1", "TSH")));
  // The next message brings orders alone: they are not the earlier patient's.
  orders->BeginMessage(header("20261212100500"));
  const platform::Error refused = caughtError([&] { orders->ValidateOrderData(order("A2", "FT4")); });
  EXPECT_EQ(refused.number(), LIS_MGR_ERROR_PATIENT_ID_EMPTY);
  EXPECT_EQ(refused.source(), " | ProcessOrders::ValidateOrderData");
  // Under a rejected patient record the orders go unstored without a second report.
  EXPECT_NE(caughtErrorNumber([&] { orders->ValidatePatientData(patient(QString(21, QLatin1Char('7')), "Doe")); }), 0);
  EXPECT_FALSE(orders->ValidateOrderData(order("A3", "FT4")));
  // Under one without a patient id, each order is refused naming itself and the name the LIS gave.
  EXPECT_TRUE(orders->ValidatePatientData(patient("", "Doe")));
  const platform::Error unnamed = caughtError([&] { orders->ValidateOrderData(order("A4", "FT4")); });
  EXPECT_EQ(unnamed.number(), LIS_MGR_ERROR_PATIENT_ID_EMPTY);
  EXPECT_EQ(unnamed.description(), "accession A4, test FT4: its patient record (name Doe) has no patient id; not stored");
  EXPECT_EQ(testsColumn("LISTst_AccessionNum"), "A1");
  EXPECT_EQ(count("Samples", "Sam_CreatedBy = 1"), 1);
}

TEST_F(Orders, AMessageSentAgainIsStoredOnce) {
  auto send = [&](const QString& stamp) {
    orders->BeginMessage(header(stamp));
    EXPECT_TRUE(orders->ValidatePatientData(patient("P1", "Doe")));
    EXPECT_TRUE(orders->ValidateOrderData(order("A1", "TSH")));
    EXPECT_TRUE(orders->ValidateOrderData(order("A1", "TSH")));  // the same order twice: stored once
    EXPECT_TRUE(orders->ValidatePatientData(patient("P2", "Roe")));
    EXPECT_TRUE(orders->ValidateOrderData(order("B1", "FT4")));
  };
  send("20261212110000");
  send("20261212110000");
  EXPECT_EQ(testsColumn("LISTst_AccessionNum"), "A1;B1");
  EXPECT_EQ(count("Samples", "Sam_CreatedBy = 1"), 2);
  // A new message with the same orders, still open, stores none of them again.
  send("20261212110100");
  EXPECT_EQ(count("LISTests"), 2);
  EXPECT_EQ(count("Samples", "Sam_CreatedBy = 1"), 2);
  // What the first copy could not store, the second one stores.
  db.execute("CREATE TRIGGER refuse BEFORE INSERT ON PatientSamples BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  orders->BeginMessage(header("20261212120000"));
  ASSERT_TRUE(orders->ValidatePatientData(patient("P3", "Poe")));
  EXPECT_NE(caughtErrorNumber([&] { orders->ValidateOrderData(order("C1", "TSH")); }), 0);
  db.execute("DROP TRIGGER refuse");
  orders->BeginMessage(header("20261212120000"));
  ASSERT_TRUE(orders->ValidatePatientData(patient("P3", "Poe")));
  EXPECT_TRUE(orders->ValidateOrderData(order("C1", "TSH")));
  EXPECT_EQ(count("LISTests", "LISTst_AccessionNum = 'C1'"), 1);
  EXPECT_EQ(count("Samples", "Sam_AccessionNum = 'C1'"), 1);
  // Without a time stamp or message id a message cannot be known again; its orders still open can.
  orders->BeginMessage(record("H", {{HEADER_SENDER_ID, "LIS"}}));
  ASSERT_TRUE(orders->ValidatePatientData(patient("P4", "Doe")));
  ASSERT_TRUE(orders->ValidateOrderData(order("D1", "TSH")));
  orders->BeginMessage(record("H", {{HEADER_SENDER_ID, "LIS"}}));
  ASSERT_TRUE(orders->ValidatePatientData(patient("P4", "Doe")));
  ASSERT_TRUE(orders->ValidateOrderData(order("D1", "TSH")));
  EXPECT_EQ(count("LISTests", "LISTst_AccessionNum = 'D1'"), 1);
  EXPECT_EQ(count("Samples", "Sam_AccessionNum = 'D1'"), 1);
}

// The LIS sends its download again in new messages (after its restart, or a restore of its database):
// an order stored and still open is not stored twice and the lab hears of it; a new test of the
// accession joins the sample still waiting, or makes a sample of its own once that one is under way. An
// order whose result has ended is not stored again either, and makes no sample, unless it comes with a
// new requested time (a re-run). The same order twice in one message is one order.
TEST_F(Orders, ADownloadSentAgainStoresNoOrderTwiceAndANewTestJoinsItsWaitingSample) {
  QStringList notes;
  orders->setNoteListener([&](int32_t number, const QString& source, const QString& about) {
    EXPECT_EQ(source, " | ProcessOrders::SaveDataReceived");
    const QString kind = number == LIS_MGR_NOTE_ORDER_SENT_AGAIN           ? QStringLiteral("open")
                         : number == LIS_MGR_NOTE_ANSWERED_ORDER_SENT_AGAIN ? QStringLiteral("answered")
                         : number == LIS_MGR_NOTE_ORDER_TWICE_IN_MESSAGE    ? QStringLiteral("twice")
                                                                             : QString::number(number);
    notes << kind + QStringLiteral(": ") + about;
  });
  int stamp = 0;
  auto send = [&](const QStringList& tests, const QString& requested = QString()) {
    orders->BeginMessage(header(QStringLiteral("2026121211%1").arg(++stamp, 4, 10, QLatin1Char('0'))));
    ASSERT_TRUE(orders->ValidatePatientData(patient("P1", "Doe, Ann")));
    for (const QString& test : tests)
      EXPECT_TRUE(orders->ValidateOrderData(order("ORD-1", test, {{ORDER_REQUESTED_DATETIME, requested}})));
  };
  const QString orderRows = QStringLiteral("LISTst_AccessionNum = 'ORD-1'");
  const QString samples = QStringLiteral("Sam_AccessionNum = 'ORD-1'");

  send({"TSH", "TPSA"});
  send({"TSH", "TPSA"});
  EXPECT_EQ(count("LISTests", orderRows), 2);
  EXPECT_EQ(count("Samples", samples), 1);
  EXPECT_EQ(notes, (QStringList{"open: accession ORD-1, test TSH, patient P1", "open: accession ORD-1, test TPSA, patient P1"}));

  // A new test of the accession is added to its waiting sample; the same order twice in one message is
  // stored once.
  notes.clear();
  send({"tsh", "TPSA", "FPSA", "FPSA"});
  EXPECT_EQ(testsColumn("LISTst_TestName"), "TSH;TPSA;FPSA");
  EXPECT_EQ(count("Samples", samples), 1);
  EXPECT_EQ(notes.size(), 3);
  EXPECT_EQ(notes.last(), "twice: accession ORD-1, test FPSA, patient P1, requested (none)");

  // The tube is under way, its TSH claimed by a result not finished: a copy of that order is still a
  // copy; a new test needs a sample of its own.
  const int32_t first = db.scalar("SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum = 'ORD-1'").toInt();
  db.execute("UPDATE Samples SET Sam_Status = 1 WHERE Sam_ID = ?", {first});
  const int32_t tsh = db.addResult(first, 1, 1);
  db.execute("UPDATE LISTests SET LISTst_ResultsID = ? WHERE LISTst_TestName = 'TSH'", {tsh});
  notes.clear();
  send({"TSH"});
  EXPECT_EQ(count("LISTests", orderRows), 3);
  EXPECT_EQ(count("Samples", samples), 1);
  EXPECT_EQ(notes.size(), 1);
  send({"TSH", "FT4"});
  EXPECT_EQ(testsColumn("LISTst_TestName"), "TSH;TPSA;FPSA;FT4");
  EXPECT_EQ(count("Samples", samples), 2);
  EXPECT_EQ(count("Samples", samples + " AND Sam_Status = 0"), 1);

  // Once its result has ended the order is answered: the LIS sending it again unchanged stores nothing
  // and makes no sample, and the lab hears of it; ordered with a new requested time it is a re-run, a
  // new order, which joins the sample waiting for FT4.
  db.execute("UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?", {tsh});
  db.execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?", {first});
  notes.clear();
  send({"TSH"});
  EXPECT_EQ(notes, QStringList{"answered: accession ORD-1, test TSH, patient P1, requested (none)"});
  EXPECT_EQ(testsColumn("LISTst_TestName"), "TSH;TPSA;FPSA;FT4");
  EXPECT_EQ(count("Samples", samples), 2);
  notes.clear();
  send({"TSH"}, "20261212130000");
  EXPECT_TRUE(notes.isEmpty());
  EXPECT_EQ(testsColumn("LISTst_TestName"), "TSH;TPSA;FPSA;FT4;TSH");
  EXPECT_EQ(count("Samples", samples), 2);
}

// The same accession for another patient (another id, or the same id under another name) is neither a
// copy nor a new sample: it is held, unstored, and the note names both patients. A patient stored by
// hand on a sample counts as well; an empty value stored conflicts with nothing.
TEST_F(Orders, AnAccessionSentForAnotherPatientIsHeldNamingBoth) {
  QList<QPair<int32_t, QString>> notes;
  orders->setNoteListener([&](int32_t number, const QString&, const QString& about) { notes << qMakePair(number, about); });
  int stamp = 0;
  auto send = [&](const QString& id, const QString& name, const QString& accession, const QString& test) {
    orders->BeginMessage(header(QStringLiteral("2026121212%1").arg(++stamp, 4, 10, QLatin1Char('0'))));
    ASSERT_TRUE(orders->ValidatePatientData(patient(id, name)));
    EXPECT_TRUE(orders->ValidateOrderData(order(accession, test)));
  };
  send("PID-1", "Doe,Ann", "ACC-1", "TSH");
  ASSERT_EQ(count("Samples", "Sam_AccessionNum = 'ACC-1'"), 1);
  const struct {
    const char* name;
    const char* id;
    const char* patientName;
    const char* stored;
  } held[] = {{"another id", "PID-2", "Roe,Bo", "PID-1 (Doe,Ann)"},
              {"the same id, another name", "PID-1", "Doe,Anna", "PID-1 (Doe,Ann)"},
              {"the same id, another last name", "PID-1", "Dow,Ann", "PID-1 (Doe,Ann)"}};
  for (const auto& c : held) {
    SCOPED_TRACE(c.name);
    notes.clear();
    send(c.id, c.patientName, "ACC-1", "FT4");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().first, LIS_MGR_NOTE_ORDER_OTHER_PATIENT);
    EXPECT_EQ(notes.first().second, QStringLiteral("accession ACC-1, test FT4, patient %1, requested (none): sent for patient "
                                                   "%1 (%2), stored for patient %3; not stored")
                                        .arg(c.id, c.patientName, c.stored));
    EXPECT_EQ(count("LISTests"), 1);
    EXPECT_EQ(count("Samples", "Sam_AccessionNum = 'ACC-1'"), 1);
  }
  // The same patient, its name in other case and with blanks about it, is the same patient.
  notes.clear();
  send("PID-1", "DOE, ann", "ACC-1", "FT4");
  EXPECT_TRUE(notes.isEmpty());
  EXPECT_EQ(count("LISTests"), 2);
  EXPECT_EQ(count("Samples", "Sam_AccessionNum = 'ACC-1'"), 1);

  // A sample made by hand for a patient: an order for another is held; a sample with no patient id
  // stored names no one.
  const int32_t byHand = db.addSample(1, 0, 0, "ACC-2");
  db.execute("UPDATE PatientSamples SET PS_Identifier = 'PID-7', PS_LName = 'Poe' WHERE PS_SamplesID = ?", {byHand});
  db.addSample(1, 0, 0, "ACC-3");
  notes.clear();
  send("PID-8", "Poe", "ACC-2", "TSH");
  send("PID-8", "Poe", "ACC-3", "TSH");
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes.first().second.endsWith("stored for patient PID-7 (Poe,); not stored")) << notes.first().second.toStdString();
  EXPECT_EQ(count("LISTests", "LISTst_AccessionNum = 'ACC-2'"), 0);
  EXPECT_EQ(count("LISTests", "LISTst_AccessionNum = 'ACC-3'"), 1);
}

// An order record with action code C cancels: the stored open order goes, and with the last open order
// of a waiting sample the sample goes too; a measured sample stays. A cancellation of an order not stored
// or no longer open changes nothing. None is ever stored as an order, nor makes a sample; each is noted.
TEST_F(Orders, ACancellationTakesItsOpenOrderOffAndIsNeverStored) {
  QList<QPair<int32_t, QString>> notes;
  orders->setNoteListener([&](int32_t number, const QString&, const QString& about) { notes << qMakePair(number, about); });
  int stamp = 0;
  auto send = [&](const QString& accession, const QString& test, const QString& action) {
    orders->BeginMessage(header(QStringLiteral("2026121213%1").arg(++stamp, 4, 10, QLatin1Char('0'))));
    ASSERT_TRUE(orders->ValidatePatientData(patient("PID-1", "Doe,Ann")));
    EXPECT_TRUE(orders->ValidateOrderData(order(accession, test, {{ORDER_ACTION_CODE, action}})));
  };
  send("ACC-1", "TSH", "N");
  send("ACC-1", "FT4", "");
  send("ACC-2", "TSH", "A");
  ASSERT_EQ(count("LISTests"), 3);
  ASSERT_EQ(count("Samples"), 2);

  const struct {
    const char* name;
    const char* accession;
    const char* test;
    int32_t number;
    const char* says;
    int orders, samples;
  } cases[] = {
      {"one of two open orders", "ACC-1", "TSH", LIS_MGR_NOTE_ORDER_CANCELLED,
       "accession ACC-1, test TSH, patient PID-1, requested (none): taken off the worklist", 2, 2},
      {"the same again: no longer open", "ACC-1", "TSH", LIS_MGR_NOTE_CANCELLED_ORDER_UNKNOWN,
       "accession ACC-1, test TSH, patient PID-1, requested (none): no open order; nothing changed", 2, 2},
      {"the last open order of a waiting sample", "ACC-1", "FT4", LIS_MGR_NOTE_ORDER_CANCELLED,
       "accession ACC-1, test FT4, patient PID-1, requested (none): taken off the worklist, with its waiting sample, which "
       "had no other order",
       1, 1},
      {"never received", "ACC-9", "TSH", LIS_MGR_NOTE_CANCELLED_ORDER_UNKNOWN,
       "accession ACC-9, test TSH, patient PID-1, requested (none): no open order; nothing changed", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notes.clear();
    send(c.accession, c.test, "c");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().first, c.number);
    EXPECT_EQ(notes.first().second, QString::fromLatin1(c.says));
    EXPECT_EQ(count("LISTests"), c.orders);
    EXPECT_EQ(count("Samples"), c.samples);
    EXPECT_EQ(count("PatientSamples"), c.samples);
  }
  // A sample under way on the analyser stays, and so does its order: the cancellation came too late.
  const int32_t measured = db.scalar("SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum = 'ACC-2'").toInt();
  db.execute("UPDATE Samples SET Sam_Status = 1 WHERE Sam_ID = ?", {measured});
  notes.clear();
  send("ACC-2", "TSH", "C");
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes.first().first, LIS_MGR_NOTE_CANCELLED_TOO_LATE);
  EXPECT_EQ(notes.first().second,
            QStringLiteral("accession ACC-2, test TSH, patient PID-1, requested (none): the cancellation came too late (its "
                           "sample: under way on the analyser); nothing changed, its results will still be sent with "
                           "accession ACC-2"));
  EXPECT_EQ(count("LISTests"), 1);
  EXPECT_EQ(count("Samples", QStringLiteral("Sam_ID = %1").arg(measured)), 1);
}

TEST_F(Orders, AFailedRowLeavesNothingAndAFailedSampleIsMadeByTheNextOrder) {
  ASSERT_TRUE(orders->ValidatePatientData(patient("P1", "Doe")));
  db.execute("CREATE TRIGGER refuse BEFORE INSERT ON LISTests BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  const platform::Error rowError = caughtError([&] { orders->ValidateOrderData(order("A1", "TSH")); });
  EXPECT_NE(rowError.number(), 0);
  EXPECT_TRUE(rowError.source().endsWith(" | ProcessOrders::SaveDataReceived | ProcessOrders::ValidateOrderData"))
      << rowError.source().toStdString();
  db.execute("DROP TRIGGER refuse");
  EXPECT_EQ(count("LISTests"), 0);
  EXPECT_EQ(count("Samples", "Sam_CreatedBy = 1"), 0);

  db.execute("CREATE TRIGGER refuse BEFORE INSERT ON PatientSamples BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  const platform::Error sampleError = caughtError([&] { orders->ValidateOrderData(order("A2", "TSH")); });
  EXPECT_TRUE(sampleError.source().contains(" | ProcessOrders::SavePatientSample | ProcessOrders::SaveDataReceived"))
      << sampleError.source().toStdString();
  db.execute("DROP TRIGGER refuse");
  EXPECT_EQ(testsColumn("LISTst_AccessionNum"), "A2");
  EXPECT_EQ(count("Samples", "Sam_CreatedBy = 1"), 0);
  EXPECT_EQ(count("Samples", "Sam_ID NOT IN (SELECT PS_SamplesID FROM PatientSamples) AND Sam_Type = 1"), 0);
  // The next order of the same patient record makes the sample, with its own accession number.
  EXPECT_TRUE(orders->ValidateOrderData(order("A3", "FT4")));
  EXPECT_EQ(testsColumn("LISTst_AccessionNum"), "A2;A3");
  EXPECT_EQ(column("SELECT group_concat(Sam_AccessionNum) FROM Samples WHERE Sam_CreatedBy = 1"), "A3");
  EXPECT_EQ(count("PatientSamples"), 1);
}

TEST_F(Orders, NothingStoredIsReadAtStartAndANewSampleIsTheOneLinked) {
  // A lab's stored rows: a sample of each kind and an order row.
  for (int16_t kind = 1; kind <= 4; ++kind) db.addSample(kind, 20, 3, "OLD");
  db.execute("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_TestName) VALUES ('OLD', 'TSH')");

  auto wrapper = std::make_shared<LISMgrDAWrapper>();
  auto fresh = std::make_unique<ProcessOrders>();
  fresh->Init(wrapper);
  for (const auto member : {strongbox::LIS_TESTS, strongbox::PS_AND_SAMPLES, strongbox::AS_AND_SAMPLES,
                            strongbox::CLS_AND_SAMPLES, strongbox::VS_AND_SAMPLES, strongbox::TESTS_KITS_ADJUSTORS,
                            strongbox::CONTROLS_DATA}) {
    SCOPED_TRACE(static_cast<int>(member));
    EXPECT_TRUE(wrapper->Strongbox()->IsBOF(member) && wrapper->Strongbox()->IsEOF(member));
  }

  // The sample a download makes is the one its order rows are linked to, whatever was stored before.
  ASSERT_TRUE(fresh->ValidatePatientData(patient("PAT-9", "Jones, Bo")));
  EXPECT_TRUE(fresh->ValidateOrderData(order("NEW-1", "TSH")));
  EXPECT_EQ(Singletons::lastCreatedSampleId(), db.scalar("SELECT MAX(PS_ID) FROM PatientSamples").toInt());
  EXPECT_EQ(column("SELECT Sam_AccessionNum FROM PatientSamples, Samples WHERE PS_SamplesID = Sam_ID AND PS_ID = "
                   "(SELECT MAX(PS_ID) FROM PatientSamples)"),
            "NEW-1");
  ASSERT_TRUE(fresh->ValidatePatientData(patient("QC", "~CQC'1  A12xxxxxx3")));
  EXPECT_TRUE(fresh->ValidateOrderData(order("QC-1", "TSH")));
  EXPECT_EQ(Singletons::lastCreatedSampleId(), db.scalar("SELECT MAX(CLS_ID) FROM ControlLevelSamples").toInt());
  fresh.reset();
}

TEST(PatientSampleNames, DerivedTexts) {
  struct Case {
    const char* last;
    const char* first;
    int16_t sex;
    const char* name;
    const char* sexChar;
  };
  const Case cases[] = {{"Smith", "Ann", 2, "Smith,Ann", "F"}, {" Smith ", "", 1, "Smith", "M"},
                        {"", " Ann", 0, "Ann", ""},           {"", "", 3, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatientSample s;
    s.setLastName(c.last);
    s.setFirstName(c.first);
    s.setSex(c.sex);
    EXPECT_EQ(s.PatientName(), c.name);
    EXPECT_EQ(s.SexChar(), c.sexChar);
  }
}

}  // namespace
