/*
 * Sets up the test database and offers helpers on it. The constructor writes the main database's
 * path, taken from the temporary folder, into the settings store under the main database's section
 * and key; removeMainPathSetting deletes that entry. The SQL helpers all run on the folder's main
 * connection, and addSample and addResult insert a row and then read the table's largest id.
 */
#include "database/tests/strongboxtestdatabase.h"

#include "database/maindatabase.h"
#include "platform/core/settingsstore.h"

namespace strongbox::testsupport {

using platform::SettingsStore;

StrongboxTestDatabase::StrongboxTestDatabase() {
  SettingsStore::setValue(QString::fromLatin1(MainDatabase::kSection), QString::fromLatin1(MainDatabase::kPathKey),
                          mainPath());
}

QString StrongboxTestDatabase::mainPath() const { return m_folder.path(schema::DatabaseKind::Main); }
QString StrongboxTestDatabase::errorsPath() const { return m_folder.path(schema::DatabaseKind::Errors); }
QString StrongboxTestDatabase::languagesPath() const { return m_folder.path(schema::DatabaseKind::Languages); }

platform::db::Connection& StrongboxTestDatabase::main() { return m_folder.open(schema::DatabaseKind::Main); }

QVariant StrongboxTestDatabase::scalar(const QString& sql, const QVariantList& parameters) {
  return main().scalar(sql, parameters);
}

int StrongboxTestDatabase::execute(const QString& sql, const QVariantList& parameters) {
  return main().Execute(sql, parameters);
}

int32_t StrongboxTestDatabase::addSample(int16_t sampleType, int16_t status, int16_t cupNumber, const QString& accession) {
  execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (?, ?, ?, ?)"),
          {sampleType, status, cupNumber, accession});
  // The largest id is the new sample's only while no row with a larger Sam_ID already exists.
  const int32_t sampleId = scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples")).toInt();
  // Indexed by sample type: type 2 links through ControlLevelSamples, while type 0 or any type
  // outside 1 to 4 gets no link row.
  static const char* const kLinkTables[] = {"", "PatientSamples (PS_SamplesID)", "ControlLevelSamples (CLS_SamplesID)",
                                            "AdjustorSamples (AS_SamplesID)", "VerifierSamples (VS_SamplesID)"};
  if (sampleType >= 1 && sampleType <= 4)
    execute(QStringLiteral("INSERT INTO %1 VALUES (?)").arg(QString::fromLatin1(kLinkTables[sampleType])), {sampleId});
  return sampleId;
}

int32_t StrongboxTestDatabase::addResult(int32_t sampleId, int32_t kitId, int status) {
  // The result's type is copied from its sample; if no sample has that id, no row is inserted and
  // the largest existing Res_ID is answered.
  execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_Type) "
                         "SELECT ?, ?, ?, Sam_Type FROM Samples WHERE Sam_ID = ?"),
          {sampleId, kitId, status, sampleId});
  return scalar(QStringLiteral("SELECT MAX(Res_ID) FROM Results")).toInt();
}

void StrongboxTestDatabase::removeMainPathSetting() {
  SettingsStore::remove(QString::fromLatin1(MainDatabase::kSection), QString::fromLatin1(MainDatabase::kPathKey));
}

}  // namespace strongbox::testsupport
