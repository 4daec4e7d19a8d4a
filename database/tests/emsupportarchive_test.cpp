// Error texts from the languages database and event rows into the errors database.
#include "database/emsupportarchive.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include <gtest/gtest.h>

#include <functional>

using namespace strongbox;
using platform::testing::caughtError;

namespace {

// SetUp asserts that Setup succeeds with the errors database, the languages database and English,
// so no test runs against an archive that failed to set up.
class ErrorTextsAndLog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(archive.Setup(db.errorsPath(), db.languagesPath(), "English")); }

  // Opens a new connection to the errors database on each call to read back what the archive
  // wrote.
  QVariant errorsScalar(const QString& sql) { return platform::db::Connection::open(db.errorsPath())->scalar(sql); }

  testsupport::StrongboxTestDatabase db;
  EMSupportArchive archive;
};

}  // namespace

// Text comes from the current language, and the match is case-insensitive ("german" finds the
// German text). An unknown id answers id -1, severity 0 and an empty message instead of throwing.
// After the last case set English, Language() reports it.
TEST_F(ErrorTextsAndLog, MessagesByIdAndLanguage) {
  const struct {
    const char* language;
    int32_t id;
    int32_t expectedId;
    int16_t severity;
    const char* message;
  } cases[] = {{"English", 30789, 30789, 3, "PRINTING ERROR"},
               {"German", 30789, 30789, 3, "DRUCKFEHLER"},
               {"german", 31801, 31801, 2, "QC-Lauf hat die Einzelregel verletzt"},
               {"English", 12345, -1, 0, ""}};
  for (const auto& c : cases) {
    archive.setLanguage(c.language);
    const typeGetErrorData message = archive.GetError(c.id);
    EXPECT_EQ(message.lID, c.expectedId) << c.language << c.id;
    EXPECT_EQ(message.nSeverity, c.severity) << c.language << c.id;
    EXPECT_EQ(message.sMessage, QString::fromUtf8(c.message)) << c.language << c.id;
  }
  EXPECT_EQ(archive.Language(), "English");
}

// Whether the name is unknown, a non-language column name, SQL-like text or empty, the result is
// ItemNotFound. The source is "Recordset|EMSupportArchive::GetError(ADOError)-" followed by the
// error's own description.
TEST_F(ErrorTextsAndLog, TheLanguageNamesOnlyALanguageColumn) {
  // The name is matched against the row's language columns and never goes into SQL.
  for (const char* language : {"Klingon", "ID", "Severity", "English FROM Errors --", ""}) {
    archive.setLanguage(language);
    const platform::Error e = caughtError([&] { archive.GetError(30789); });
    EXPECT_EQ(e.number(), platform::db::DbError::ItemNotFound) << language;
    EXPECT_EQ(e.source(), "Recordset|EMSupportArchive::GetError(ADOError)-" + e.description()) << language;
  }
}

// Unlike the names above, Russian is not ItemNotFound: the name is accepted, and reading the Null
// text fails as invalid use of Null.
TEST_F(ErrorTextsAndLog, ANullTextIsInvalidUseOfNull) {
  archive.setLanguage("Russian");  // the demo texts have no Russian
  const platform::Error e = caughtError([&] { archive.GetError(30789); });
  EXPECT_EQ(e.number(), platform::RuntimeError::InvalidUseOfNull);
  EXPECT_TRUE(e.source().endsWith("|EMSupportArchive::GetError(ADOError)-" + e.description()));
}

// One event becomes exactly one ZEPErrors row. Quotes and percent signs in the text are stored as
// given, the date stays the number 45950.5, and all six columns are checked in one concatenated
// string.
TEST_F(ErrorTextsAndLog, LogErrorWritesOneRowWithTheRecordsValues) {
  typeErrorLogData event;
  event.lNumber = platform::objectError(0x80047BE8u);
  event.nSeverity = 2;
  event.sSource = "HomeMain|m_objReckoner_ResultComplete|Strongbox::IStrongbox_Find";
  event.sAdditionalString = "test 'TSH' 100%";
  event.sUserID = "lab";
  event.dtDate = 45950.5;
  EXPECT_TRUE(archive.LogError(event));
  EXPECT_EQ(errorsScalar("SELECT COUNT(*) FROM ZEPErrors").toInt(), 1);
  EXPECT_EQ(errorsScalar("SELECT UserID || '/' || Source || '/' || Number || '/' || AdditionalString || '/' || "
                         "SeverityLevel || '/' || DateAndTime FROM ZEPErrors")
                .toString(),
            "lab/" + event.sSource + "/" + QString::number(event.lNumber) + "/test 'TSH' 100%/2/45950.5");
}

// The insert stored as qryLogError is replaced with one whose WHERE 0 writes nothing. LogError
// runs that stored query and answers false, and no row appears.
TEST_F(ErrorTextsAndLog, LogErrorAnswersFalseWhenTheQueryWritesNoRow) {
  platform::db::Connection::open(db.errorsPath())
      ->Execute("UPDATE StoredQueries SET SqlText = 'INSERT INTO ZEPErrors (UserID, Source, Number, AdditionalString, "
                "SeverityLevel, DateAndTime) SELECT :UserID, :Source, :Number, :AdditionalString, :SeverityLevel, "
                ":DateAndTime WHERE 0' WHERE Name = 'qryLogError'");
  EXPECT_FALSE(archive.LogError(typeErrorLogData()));
  EXPECT_EQ(errorsScalar("SELECT COUNT(*) FROM ZEPErrors").toInt(), 0);
}

// Setup with an empty errors path and a missing languages file still answers true. The first
// GetError or LogError then throws an engine error, with source "SQLite|EMSupportArchive::" plus
// the call's name, "(ADOError)-" and the description.
TEST_F(ErrorTextsAndLog, MissingPathsPassSetupAndFailTheFirstCall) {
  EMSupportArchive unset;
  EXPECT_TRUE(unset.Setup(QString(), db.mainPath() + ".missing", "English"));
  const struct {
    const char* procedure;
    std::function<void()> call;
  } cases[] = {{"GetError", [&] { unset.GetError(30789); }}, {"LogError", [&] { unset.LogError(typeErrorLogData()); }}};
  for (const auto& c : cases) {
    const platform::Error e = caughtError(c.call);
    EXPECT_EQ(e.number(), platform::db::DbError::Engine) << c.procedure;
    EXPECT_EQ(e.source(), QStringLiteral("SQLite|EMSupportArchive::%1(ADOError)-%2").arg(c.procedure, e.description()));
  }
}
