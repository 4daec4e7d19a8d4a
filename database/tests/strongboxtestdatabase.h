#pragma once
// The three databases with the demo catalogue in a temporary folder, the settings store redirected to a
// file of that folder with PATHS/PATH_TO_MAINDB pointing at the main database, and the clock fixed.
#include "platform/db/connection.h"
#include "schema/testing/testdatafolder.h"

#include <QString>
#include <QVariantList>
#include <ostream>

// Readable texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace strongbox::testsupport {

class StrongboxTestDatabase {
 public:
  static constexpr double kFixedNow = 45950.25;

  StrongboxTestDatabase();

  QString mainPath() const;
  QString errorsPath() const;
  QString languagesPath() const;

  // A connection of the test's own, beside those of the objects under test.
  platform::db::Connection& main();
  QVariant scalar(const QString& sql, const QVariantList& parameters = {});
  int execute(const QString& sql, const QVariantList& parameters = {});
  // A new sample of the type with its link row; answers the sample's id.
  int32_t addSample(int16_t sampleType, int16_t status, int16_t cupNumber, const QString& accession);
  // A result of the sample on the kit; answers the result's id.
  int32_t addResult(int32_t sampleId, int32_t kitId, int status);

  void removeMainPathSetting();

 private:
  schema::testing::TestDataFolder m_folder{schema::DatabaseCreator::Catalogue::Demo, kFixedNow,
                                           schema::testing::TestDataFolder::Settings::InFolder};
};

}  // namespace strongbox::testsupport
