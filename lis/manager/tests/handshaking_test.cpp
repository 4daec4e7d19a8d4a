// The LIS settings and header records on the demo database: the header check both ways, with and
// without diagnostics, the header we send, the serial settings text, and the data wrapper's trail.
#include "database/tests/strongboxtestdatabase.h"
#include "lis/manager/configurationdata.h"
#include "lis/manager/lismgrdawrapper.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/processhandshaking.h"
#include "lis/manager/singletons.h"
#include "lis/manager/utility.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

using namespace hostlink;
using namespace platform::astm;

namespace {

// Every test starts from a fresh singleton state and a configuration row with password "Secret",
// sender id "VL1000" and diagnostics off. It gets a ProcessHandshaking initialised with its own
// data wrapper, and a list of every mismatch number it reports.
class Handshaking : public ::testing::Test {
 protected:
  Handshaking() {
    // Clearing the singletons before the row is written and the object built keeps a configuration
    // object left by an earlier test from being the one this test reads.
    Singletons::resetForTests();
    setRow("Secret", "VL1000", false);
    handshaking = std::make_unique<ProcessHandshaking>();
    // The listener is set before Init, and it only appends. The first test's final check shows it
    // is not called for every refused header: eight cases yield a single password number.
    handshaking->setMismatchListener([this](int32_t n) { mismatches << n; });
    handshaking->Init(std::make_shared<LISMgrDAWrapper>());
  }
  // The handshaking object is destroyed before the singletons are cleared, so its own teardown
  // runs against the state it was built with.
  ~Handshaking() override {
    handshaking.reset();
    Singletons::resetForTests();
  }

  // The UPDATE has no WHERE clause, so it rewrites every configuration row. Diagnostics are stored
  // as -1 for on and 0 for off. The receiver, connection string, baud rate, address and phone are
  // fixed values that the header-building test reads back.
  void setRow(const QString& password, const QString& senderId, bool diagnostics) {
    db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISPassword = ?, IC_LISSenderID = ?, "
                              "IC_LISDiagnostics = ?, IC_LISReceiverID = 'LIS', IC_LISConnStr = 'N81', "
                              "IC_LISBaudRate = 9600, IC_ZEPAddress = '1 Lab Road', IC_ZEPPhone = '555'"),
               {password, senderId, diagnostics ? -1 : 0});
  }

  // A password or receiver passed as an invalid QVariant leaves that field out of the record,
  // rather than sending it empty; the "none sent" case relies on this.
  static RecordPtr header(const QVariant& password, const QVariant& receiver) {
    auto h = RecordDictionary::create();
    h->addField(HEADER_RECORD_TYPE, QStringLiteral("H"));
    if (password.isValid()) h->addField(HEADER_PASSWORD, password);
    if (receiver.isValid()) h->addField(HEADER_RECEIVER_ID, receiver);
    return h;
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  std::unique_ptr<ProcessHandshaking> handshaking;
  QList<int32_t> mismatches;
};

TEST_F(Handshaking, TheHeaderCheckBothWays) {
  struct Case {
    const char* name;
    const char* configuredPassword;
    bool diagnostics;
    QVariant password;
    QVariant receiver;
    int32_t error;
  };
  // The receiver sent is compared with the configured sender id "VL1000". For example, " vl1000"
  // matches because outer blanks and case are ignored, while a configured "Se cret" does not match
  // "Secret" because inner blanks are kept. When both fields are wrong, the password number is the
  // one raised.
  const Case cases[] = {
      {"right password and receiver", "Secret", false, "Secret", "VL1000", 0},
      {"case and outer blanks do not count", "Secret", false, "  sECRET ", " vl1000", 0},
      {"wrong password", "Secret", false, "guess", "VL1000", LIS_MGR_ERROR_HEADER_PASSWORD},
      {"wrong receiver", "Secret", false, "Secret", "OTHER", LIS_MGR_ERROR_HEADER_RECEIVER_ID},
      {"both wrong: the password is told", "Secret", false, "guess", "OTHER", LIS_MGR_ERROR_HEADER_PASSWORD},
      {"blanks inside the configured password count", "Se cret", false, "Secret", "VL1000", LIS_MGR_ERROR_HEADER_PASSWORD},
      {"no password configured, none sent", "", false, QVariant(), "VL1000", 0},
      {"diagnostics let a wrong header through", "Secret", true, "guess", "OTHER", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRow(c.configuredPassword, "VL1000", c.diagnostics);  // read anew at every header
    const platform::Error e =
        platform::testing::caughtError([&] { EXPECT_TRUE(handshaking->ValidateDataReceived(header(c.password, c.receiver))); });
    EXPECT_EQ(e.number(), c.error);
    if (c.error != 0) {
      EXPECT_EQ(e.source(), " | ProcessHandshaking::ValidateDataReceived");
      // The configured password text must never show up in the error description.
      EXPECT_FALSE(e.description().contains(QLatin1String("Secret")));
    }
  }
  EXPECT_EQ(mismatches, QList<int32_t>{LIS_MGR_ERROR_HEADER_PASSWORD});
}

TEST_F(Handshaking, OurHeaderCarriesTheConfiguredValues) {
  const RecordPtr h = handshaking->BuildHandshakingData();
  const std::pair<int32_t, const char*> expected[] = {
      {HEADER_DELIMITERS, "\\^&"}, {HEADER_PASSWORD, "Secret"}, {HEADER_SENDER_ID, "VL1000"},
      {HEADER_RECEIVER_ID, "LIS"}, {HEADER_PARAMETERS, "N81"},   {HEADER_SENDER_ADDRESS, "1^Lab^Road"},
      {HEADER_SENDER_PHONE, "555"}, {HEADER_PROCESSING_ID, "P"}, {HEADER_VERSION, "1"}};
  // The address "1 Lab Road" goes out as "1^Lab^Road": its blanks become the component delimiter
  // '^' from "\^&". The processing id "P" and version "1" come from no row.
  for (const auto& [key, value] : expected) EXPECT_EQ(h->fieldText(key), QString::fromLatin1(value)) << key;
  EXPECT_FALSE(h->hasField(HEADER_MESSAGE_ID));
  EXPECT_FALSE(h->hasField(HEADER_DATETIME));
  // A count of 9 means the record holds exactly the nine fields checked above and nothing more.
  EXPECT_EQ(h->Count(), 9);
}

TEST(ConfigurationData, InitializationDataTakesParityDataBitsAndStopBitsByPosition) {
  struct Case {
    const char* connect;
    const char* text;
  };
  // The baud rate comes first, then the connect string's characters by position. For example,
  // "E72" gives "9600,E,7,2", and an empty string leaves all three places blank.
  const Case cases[] = {{"N81", "9600,N,8,1"}, {"E72", "9600,E,7,2"}, {"N", "9600,N,,N"}, {"", "9600,,,"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect);
    ConfigurationData config;
    config.setBaudRate(9600);
    config.setConnectInfo(QString::fromLatin1(c.connect));
    EXPECT_EQ(config.InitializationData(), QString::fromLatin1(c.text));
  }
}

TEST(FindDictionaryItem, TrimsAndLeavesAMissingKeyOut) {
  auto record = RecordDictionary::create();
  record->addField(TERM_CODE, QStringLiteral(" N "));
  EXPECT_EQ(FindDictionaryItem(TERM_CODE, record), "N");
  // A missing key reads as an empty string, and the count check shows the lookup adds no entry for
  // it.
  EXPECT_EQ(FindDictionaryItem(TERM_SEQUENCE_NUMBER, record), "");
  EXPECT_EQ(record->Count(), 1);
}

TEST(LISMgrDAWrapper, AddsItsStepToTheTrail) {
  strongbox::testsupport::StrongboxTestDatabase db;
  LISMgrDAWrapper wrapper;
  wrapper.CreateDataMember(strongbox::CONFIGURATION_ALL, QString());
  // A filter that matches no rows returns false without raising. A bad column raises, and the
  // wrapper appends its own step to the end of the trail.
  EXPECT_FALSE(wrapper.Fetch(strongbox::CONFIGURATION_ALL, QStringLiteral("IC_LISBaudRate = -5")));
  const platform::Error e =
      platform::testing::expectedError([&] { wrapper.Fetch(strongbox::CONFIGURATION_ALL, QStringLiteral("NoSuchColumn = 1")); });
  EXPECT_TRUE(e.source().endsWith(QLatin1String(" | LISMgrDAWrapper::Fetch"))) << e.source().toStdString();
  // This comes last: once the main path setting is gone, the constructor itself fails in
  // Class_Initialize.
  db.removeMainPathSetting();
  const platform::Error opening = platform::testing::expectedError([] { LISMgrDAWrapper unopened; });
  EXPECT_TRUE(opening.source().endsWith(QLatin1String(" | LISMgrDAWrapper::Class_Initialize")));
}

// Building the second object replaces the configuration object. Destroying the first, whose object
// was replaced, leaves the second's in place. Only destroying the second clears it to null.
TEST(ProcessHandshaking, OnlyItsOwnConfigurationObjectGoesWithIt) {
  Singletons::resetForTests();
  auto first = std::make_unique<ProcessHandshaking>();
  auto second = std::make_unique<ProcessHandshaking>();
  first.reset();  // a replaced session ends after the new one began
  EXPECT_NE(Singletons::configuration(), nullptr);
  second.reset();
  EXPECT_EQ(Singletons::configuration(), nullptr);
}

}  // namespace
