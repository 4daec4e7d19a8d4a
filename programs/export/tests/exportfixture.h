/*
 * Gives each test a fresh demo data folder made at at(14, 9, 30). It points the settings store's
 * paths at the folder's databases, at the report layouts when built with them, and at a printed
 * folder beside the main database, then loads the export globals as a standalone run. The helpers
 * insert straight into the main database and return the new row's id; each kind helper adds a
 * Samples row and then its kind's own row keyed by that id.
 */
#pragma once
// A data folder for the export program's tests: the demo databases, the settings store in the folder
// with the paths the program reads, printing to PDF files in the folder, the export globals read from
// the configuration, and helpers that add finished samples of the four kinds with analysed results.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/reporting/printerchoice.h"
#include "programs/export/exportglobals.h"
#include "schema/testing/testdatafolder.h"

namespace outfeed::testing {

// Every time here falls in one fixed month with zero seconds; at(14, 10, 5) is 10:05 on day 14.
inline double at(int day, int hour, int minute = 0) { return platform::OleDate::fromParts(2026, 3, day, hour, minute, 0); }

class ExportFixture : public ::testing::Test {
 protected:
  ExportFixture()
      : m_folder(schema::DatabaseCreator::Catalogue::Demo, at(14, 9, 30), schema::testing::TestDataFolder::Settings::InFolder) {
    setPath(QStringLiteral("PATH_TO_MAINDB"), m_folder.path(schema::DatabaseKind::Main));
    setPath(QStringLiteral("PATH_TO_ERRORSDB"), m_folder.path(schema::DatabaseKind::Errors));
#ifdef VL_REPORT_LAYOUTS
    setPath(QStringLiteral("PATH_TO_REPORTS"), QStringLiteral(VL_REPORT_LAYOUTS "/"));
#endif
    setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), folderPath(QStringLiteral("printed")));
    // The globals are reset before being read again so nothing from an earlier test carries over,
    // and the standalone flag is set before Init_Variables runs.
    ResetGlobals();
    Globals().g_bStandalone = true;
    Init_Variables();
  }
  // Resetting again leaves the globals clean for whatever runs next.
  ~ExportFixture() override { ResetGlobals(); }

  static void setPath(const QString& key, const QString& value) {
    platform::SettingsStore::setValue(QStringLiteral("Paths"), key, value);
  }
  QString folderPath(const QString& name) const {
    return QFileInfo(m_folder.path(schema::DatabaseKind::Main)).dir().filePath(name);
  }
  platform::db::Connection& main() { return m_folder.open(schema::DatabaseKind::Main); }

  // Status defaults to 20, the same default result() uses; the return value is the new Samples
  // row's id.
  int sample(int type, int cup, const QString& accession, double created, int status = 20) {
    main().Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum, Sam_TimeCreated) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {type, status, cup, accession, created});
    return lastId();
  }
  // A finished result on the kit, analysed at `analysed` (0: never analysed).
  int result(int sampleId, int kitId, double answer, int cps, double analysed, int status = 20, int dilution = 1) {
    main().Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_Type, Res_KitsID, Res_Status, Res_CalcAnswer, "
                                  "Res_CorrectedCPS, Res_TimeAnalyzed, Res_ReplicateNum, Res_TotalDilution) "
                                  "VALUES (?, (SELECT Sam_Type FROM Samples WHERE Sam_ID = ?), ?, ?, ?, ?, ?, 1, ?)"),
                   {sampleId, sampleId, kitId, status, answer, cps, analysed, dilution});
    return lastId();
  }
  int patient(const QString& last, const QString& first, int cup, const QString& accession, double created) {
    const int id = sample(1, cup, accession, created);
    main().Execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName, PS_Identifier, PS_Sex) "
                                  "VALUES (?, ?, ?, 'ID', 1)"),
                   {id, last, first});
    return id;
  }
  // Controls are sample type 2 with accession C-<cup>, always control 1 at level 2; adjustors are
  // type 3 with A-<cup>, verifiers type 4, and patients type 1.
  int control(int cup, double created) {
    const int id = sample(2, cup, QStringLiteral("C-%1").arg(cup), created);
    main().Execute(QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) VALUES (?, 1, 2)"), {id});
    return id;
  }
  int adjustor(int cup, double created) {
    const int id = sample(3, cup, QStringLiteral("A-%1").arg(cup), created);
    main().Execute(QStringLiteral("INSERT INTO AdjustorSamples (AS_SamplesID, AS_AdjustorsID, AS_Mean, AS_CV, "
                                  "AS_AdjustmentHistoriesID) VALUES (?, 1, 4300, 2.5, 8)"),
                   {id});
    return id;
  }
  int verifier(int cup, const QString& accession, double created) {
    const int id = sample(4, cup, accession, created);
    main().Execute(QStringLiteral("INSERT INTO VerifierSamples (VS_SamplesID, VS_LotNum, VS_Level, VS_LowRange, VS_HighRange) "
                                  "VALUES (?, 'VR77', 1, 2.5, 3.5)"),
                   {id});
    return id;
  }
  // The name of control 1, the control that every control() sample points at.
  QString controlName() {
    return schema::testing::TestDataFolder::scalar(main(), QStringLiteral("SELECT Ctl_Name FROM Controls WHERE Ctl_ID = 1")).toString();
  }

  // Runs pdftotext with -layout writing to standard output, waits up to a minute, and returns what
  // it printed.
  static QString pdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  // QDir::Time sorts newest first and Reversed turns that round, so the printouts come oldest
  // first.
  QStringList printouts() const {
    QDir dir(folderPath(QStringLiteral("printed")));
    QStringList files;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed))
      files << file.absoluteFilePath();
    return files;
  }

 private:
  // last_insert_rowid is read on the connection main() returns, the one every helper inserts
  // through.
  int lastId() { return main().scalar(QStringLiteral("SELECT last_insert_rowid()")).toInt(); }

  schema::testing::TestDataFolder m_folder;
};

}  // namespace outfeed::testing
