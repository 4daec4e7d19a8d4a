#pragma once
// A data folder for report tests: the demo databases, the settings store in the folder with the paths
// the report writer reads, printing redirected to PDF files in the folder, and helpers that add
// finished patient, control, verifier and adjustor samples and read printed PDFs back.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/reporting/printerchoice.h"
#include "schema/testing/testdatafolder.h"

namespace docuforge::testing {

class ReportFixture {
 public:
  ReportFixture()
      : m_folder(schema::DatabaseCreator::Catalogue::Demo, platform::OleDate::fromParts(2026, 3, 14, 9, 30, 0),
                 schema::testing::TestDataFolder::Settings::InFolder) {
    setPath(QStringLiteral("PATH_TO_MAINDB"), m_folder.path(schema::DatabaseKind::Main));
    setPath(QStringLiteral("PATH_TO_ERRORSDB"), m_folder.path(schema::DatabaseKind::Errors));
    setPath(QStringLiteral("PATH_TO_REPORTS"), QStringLiteral(VL_REPORT_LAYOUTS "/"));
    setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), printFolder());
  }

  // VL_REPORT_KEEP names a folder where the printouts of every test are kept for a look.
  ~ReportFixture() {
    const QString keep = qEnvironmentVariable("VL_REPORT_KEEP");
    if (keep.isEmpty()) return;
    QDir().mkpath(keep);
    for (const QString& file : printouts()) QFile::copy(file, QDir(keep).filePath(QFileInfo(file).fileName()));
  }

  // Short patient pages (the demo configuration prints the long format).
  void shortFormat() { main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 0")); }

  static void setPath(const QString& key, const QString& value) {
    platform::SettingsStore::setValue(QStringLiteral("Paths"), key, value);
  }
  QString printFolder() const { return QFileInfo(m_folder.path(schema::DatabaseKind::Main)).dir().filePath(QStringLiteral("printed")); }
  QString folderPath(const QString& name) const { return QFileInfo(m_folder.path(schema::DatabaseKind::Main)).dir().filePath(name); }
  platform::db::Connection& main() { return m_folder.open(schema::DatabaseKind::Main); }
  platform::db::Connection& errors() { return m_folder.open(schema::DatabaseKind::Errors); }

  // The PDF files printed so far, oldest first.
  QStringList printouts() const {
    QDir dir(printFolder());
    QStringList files;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed))
      files << file.absoluteFilePath();
    return files;
  }
  static QString pdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  int sample(int type, int cup, const QString& accession) {
    main().Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (?, 20, ?, ?)"),
                   {type, cup, accession});
    return lastId();
  }
  int result(int sampleId, int kitId, double answer, int cps, int replicate = 1) {
    main().Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_Type, Res_KitsID, Res_Status, Res_CalcAnswer, "
                                  "Res_CorrectedCPS, Res_TimeAnalyzed, Res_ReplicateNum, Res_TotalDilution) "
                                  "VALUES (?, (SELECT Sam_Type FROM Samples WHERE Sam_ID = ?), ?, 20, ?, ?, ?, ?, 1)"),
                   {sampleId, sampleId, kitId, answer, cps, platform::OleDate::fromParts(2026, 3, 14, 10, 15, 0), replicate});
    return lastId();
  }
  // A patient sample with one finished result per kit in `kits`.
  int patient(const QString& lastName, int cup, const QList<int>& kits) {
    const int id = sample(1, cup, QStringLiteral("P-%1").arg(cup));
    main().Execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName, PS_Identifier, PS_Sex) "
                                  "VALUES (?, ?, 'Pat', ?, 1)"),
                   {id, lastName, QStringLiteral("ID%1").arg(cup)});
    for (int kit : kits) result(id, kit, 1.25 * kit, 1000 * kit);
    return id;
  }
  // A level-2 sample of the demo thyroid control with a TSH and an FT4 result.
  int control() {
    const int id = sample(2, 31, QStringLiteral("C-31"));
    main().Execute(QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) VALUES (?, 1, 2)"), {id});
    const int tsh = result(id, 1, 8.12, 352000);
    main().Execute(QStringLiteral("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_ZScore, CLR_LevelsID) VALUES (?, 0.24, 2)"), {tsh});
    const int ft4 = result(id, 2, 41.5, 88000);
    main().Execute(QStringLiteral("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_ZScore, CLR_LevelsID) VALUES (?, 0.6, 4)"), {ft4});
    return id;
  }
  int verifier() {
    const int id = sample(4, 40, QStringLiteral("V-40"));
    main().Execute(QStringLiteral("INSERT INTO VerifierSamples (VS_SamplesID, VS_LotNum, VS_Level, VS_LowRange, VS_HighRange) "
                                  "VALUES (?, 'VR77', 1, 2.5, 3.5)"),
                   {id});
    result(id, 1, 3.02, 141000);
    return id;
  }
  // Adjustment 8 of the demo kit 1 (TSH) with two adjustor levels of three replicates each.
  int adjustment() {
    for (int level = 1; level <= 2; ++level) {
      const int id = sample(3, 50 + level, QStringLiteral("A-%1").arg(level));
      main().Execute(QStringLiteral("INSERT INTO AdjustorSamples (AS_SamplesID, AS_AdjustorsID, AS_Mean, AS_CV, "
                                    "AS_AdjustmentHistoriesID) VALUES (?, ?, ?, 2.5, 8)"),
                     {id, level, level == 1 ? 4300 : 620000});
      for (int replicate = 1; replicate <= 3; ++replicate) result(id, 1, 0, (level == 1 ? 4300 : 620000) + replicate, replicate);
    }
    return 8;
  }

 private:
  int lastId() { return main().scalar(QStringLiteral("SELECT last_insert_rowid()")).toInt(); }

  schema::testing::TestDataFolder m_folder;
};

}  // namespace docuforge::testing

// Texts in failure messages as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
