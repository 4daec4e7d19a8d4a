#pragma once
// Error texts and the event log for the host: the message of an error number in the configured
// language from the languages database, and one event row into the errors database. Each call opens
// its own connection to the side database it needs and closes it before it returns.
#include "platform/core/errortrail.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace strongbox {

struct typeGetErrorData {
  int32_t lID = 0;  // -1 when the languages database has no such message
  int16_t nSeverity = 0;
  QString sMessage;
};

struct typeErrorLogData {
  int32_t lNumber = 0;
  int16_t nSeverity = 0;
  QString sSource;
  QString sAdditionalString;
  QString sUserID;
  double dtDate = 0;  // day count
};

class EMSupportArchive {
 public:
  QString Language() const;
  void setLanguage(const QString& language);
  // Keeps the two paths and the language; it checks nothing and answers True.
  bool Setup(const QString& sPathToErrorsDB, const QString& sPathToLanguagesDB, const QString& sLanguage);
  // The message row whose ID is lErrorID (the error number less 0x80040200).
  typeGetErrorData GetError(int32_t lErrorID);
  // True when the row was written.
  bool LogError(const typeErrorLogData& udtErrorLogData);

 private:
  // The message column that the language names: one of the row's language columns, matched without
  // regard to case; any other name is the provider's item-not-found error.
  static int languageColumn(const QStringList& columns, const QString& language);

  platform::ErrorTrail m_trail{QStringLiteral("EMSupportArchive")};
  QString m_pathToErrorsDB;
  QString m_pathToLanguagesDB;
  QString m_language;
};

}  // namespace strongbox
