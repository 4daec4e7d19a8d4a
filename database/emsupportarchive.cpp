/*
 * Reads error messages from the languages database and appends event rows to the errors database
 * through stored queries. Setup only stores the two paths and the language. GetError and LogError
 * each open a fresh connection to their own file, so the paths must be set by Setup first or they
 * are empty.
 */
#include "database/emsupportarchive.h"

#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/recordset.h"
#include "platform/db/storedquery.h"

namespace strongbox {

using platform::VariantConvert;
using platform::db::Connection;

namespace {
// Fixed columns of a message row; languageColumn skips them, so they never count as a language.
const QString kIdColumn = QStringLiteral("ID");
const QString kSeverityColumn = QStringLiteral("Severity");
}  // namespace

QString EMSupportArchive::Language() const { return m_language; }

void EMSupportArchive::setLanguage(const QString& language) { m_language = language; }

bool EMSupportArchive::Setup(const QString& sPathToErrorsDB, const QString& sPathToLanguagesDB, const QString& sLanguage) {
  return m_trail.plain("Setup", [&] {
    m_pathToErrorsDB = sPathToErrorsDB;
    m_pathToLanguagesDB = sPathToLanguagesDB;
    setLanguage(sLanguage);
    return true;
  });
}

typeGetErrorData EMSupportArchive::GetError(int32_t lErrorID) {
  return m_trail.database("GetError", [&] {
    const auto connection = Connection::open(m_pathToLanguagesDB, Connection::OpenMode::ExistingFile);
    const auto recordset = platform::db::StoredQuery::open(connection, QStringLiteral("qryGetError"), {lErrorID},
                                                           platform::db::CursorType::ForwardOnly,
                                                           platform::db::LockType::ReadOnly);
    typeGetErrorData message;
    // No row: lID -1 tells the caller that no message exists, with severity 0 and an empty text
    // left at their defaults.
    if (recordset->IsBOF() && recordset->IsEOF()) {
      message.lID = -1;
      return message;
    }
    // Only the first row is read.
    message.lID = VariantConvert::toLong(recordset->value(kIdColumn));
    message.nSeverity = VariantConvert::toInteger(recordset->value(kSeverityColumn));
    message.sMessage = VariantConvert::toText(recordset->value(languageColumn(recordset->fieldNames(), m_language)));
    return message;
  });
}

bool EMSupportArchive::LogError(const typeErrorLogData& udtErrorLogData) {
  return m_trail.database("LogError", [&] {
    const auto connection = Connection::open(m_pathToErrorsDB, Connection::OpenMode::ExistingFile);
    // Arguments go by position in the order qryLogError expects; severity is boxed as int16_t so
    // that it keeps its short type.
    const int written = platform::db::StoredQuery::execute(
        *connection, QStringLiteral("qryLogError"),
        {udtErrorLogData.sUserID, udtErrorLogData.sSource, udtErrorLogData.lNumber, udtErrorLogData.sAdditionalString,
         QVariant::fromValue<int16_t>(udtErrorLogData.nSeverity), udtErrorLogData.dtDate});
    // The count of affected rows; 0 means nothing was written.
    return written != 0;
  });
}

// Answers an index into columns. Example: {ID, Severity, English, German} with language "english"
// gives 2; a language named "id" still fails, because the fixed columns are skipped.
int EMSupportArchive::languageColumn(const QStringList& columns, const QString& language) {
  for (int column = 0; column < columns.size(); ++column) {
    const QString& name = columns[column];
    if (name.compare(kIdColumn, Qt::CaseInsensitive) == 0 || name.compare(kSeverityColumn, Qt::CaseInsensitive) == 0)
      continue;
    if (name.compare(language, Qt::CaseInsensitive) == 0) return column;
  }
  throw platform::db::DbError::refusal(platform::db::DbError::ItemNotFound, language);
}

}  // namespace strongbox
