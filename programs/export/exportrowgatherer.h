#pragma once
// Export row gathering: the finished, analysed results of the finished samples of the chosen kinds in
// the chosen range (all tests or one), one row each, into the export list. The kinds are visited in
// the order patients, adjustors, controls, verifiers; the samples of a kind newest first, the results
// of a sample earliest analysed first. A result never analysed gives no row.
//
// A row step that cannot be done because a value could not be read (error 0x80040232) is passed over
// as before, but the row is marked incomplete (its displayed result says so when the result itself is
// missing, and the export file's flags field carries INCOMPLETE), so that the exports can say how
// many rows are incomplete instead of passing them as whole. Any other error leaves with
// "|frmExport::<procedure>" appended.
#include "globals/varenluxglobals.h"
#include "programs/export/exportrow.h"
#include "programs/export/iresultformatter.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace collaborators {
class PatSampRRCollab;
class AdjSampRRCollab;
class CtlSampRRCollab;
class VerfSampRRCollab;
class CollaboratorFactory;
}  // namespace collaborators

namespace platform::db {
class Connection;
}

namespace outfeed {

// What the user chose on the export screen.
struct ExportSelection {
  double dtStartDate = 0.0;  // both 0: all dates
  double dtEndDate = 0.0;
  int32_t nDataType = 0;     // 0 all, 1 patients, 2 adjustors, 3 controls, 4 verifiers
  int32_t lTestTag = 0;      // 0: all tests, else the chosen test's id
  QString sTestName;         // the chosen test's name
  int32_t nSortBy = -1;      // 0 name, 1 accession number, other: analysis time
};

// The error number of a value that could not be read, which a row step passes over.
inline constexpr int32_t kValueNotRead = static_cast<int32_t>(0x80040232u);
// The flag that marks an incomplete row in the export file.
inline const QString kIncompleteFlag = QStringLiteral("INCOMPLETE");

class ExportRowGatherer {
 public:
  // Takes the four sample review collaborators from the collaborator factory, each when it is first
  // needed (an export of patients needs none); `formatter` defaults to the result formatting library's.
  explicit ExportRowGatherer(std::unique_ptr<IResultFormatter> formatter = nullptr);
  ~ExportRowGatherer();

  // Fills the (emptied) list for the selection; True when a row was added.
  bool GetSampleRecords(const ExportSelection& selection, ExportList& list);
  // Hears the list's row count now and then while GetSampleRecords fills it (every kRowsPerNotice rows),
  // on the thread that gathers.
  static constexpr int kRowsPerNotice = 250;
  void setRowsGathered(std::function<void(int rows)> notice) { m_rowsGathered = std::move(notice); }
  // The texts of the range's two queries as they run (the range's results; the patient samples with
  // theirs), for a look at how the engine plans them.
  QStringList RangeQueries(const ExportSelection& selection) const;
  // The tests that have a finished result: id and name, in the collaborator's order.
  std::vector<std::pair<int32_t, QString>> TestCodesResulted();

  struct SampleFields {
    int32_t lSampleID = 0;
    int32_t nSampleCupNum = 0;
    QString sAccNum;
    QString sName;
  };
  // What a row takes from its result.
  struct ResultFields {
    int32_t lResultID = 0;
    QString sTestCode;
    int16_t nTotalDilFact = 0;
    int32_t lCorrectedCPS = 0;
    int16_t nKitLotNum = 0;
    double dtAnalyzed = 0.0;
    // The result's columns the formatter reads, read with the range's results for it.
    QVariantList formatterColumns;
  };

 private:
  template <typename Collab, typename Fields>
  bool visitSamples(Collab& collab, globals::enumSampleType type, const ExportSelection& selection, ExportList& list,
                    Fields fields);
  // The analysed results of every sample of the range, read in one query before the samples of the
  // kinds other than patients are walked (a query per sample cost most of an export's time), kept by
  // sample; answers how many.
  int FetchResultsOfRange(const ExportSelection& selection);
  // The patient samples of the range, newest first, each with its analysed results, read in one query
  // with the columns a row uses (an export is mostly patients' results); the other kinds are walked
  // through their review collaborators.
  bool visitPatients(const ExportSelection& selection, ExportList& list);
  platform::db::Connection& connection();
  // The kept collaborator, made by the factory at its first use.
  template <typename Collab>
  static Collab& collab(std::shared_ptr<Collab>& kept,
                        std::shared_ptr<Collab> (collaborators::CollaboratorFactory::*make)() const);
  // The query text of the range's results for `sql`, with the values it takes appended to `values`.
  QString rangeQuery(const QString& sql, const ExportSelection& selection, QVariantList& values) const;
  bool GetResultRecords(const SampleFields& sample, std::span<const ResultFields> results,
                        globals::enumSampleType type, ExportList& list);
  void AddItemToList(const SampleFields& sample, const ResultFields& result, globals::enumSampleType type,
                     ExportList& list);

  std::shared_ptr<collaborators::PatSampRRCollab> m_objPatSampRR;
  std::shared_ptr<collaborators::AdjSampRRCollab> m_objAdjSampRR;
  std::shared_ptr<collaborators::CtlSampRRCollab> m_objCtlSampRR;
  std::shared_ptr<collaborators::VerfSampRRCollab> m_objVerfSampRR;
  // The range's patient samples and results are read on the connection of the formatter's snapshot
  // while it is held (one snapshot, one connection for the whole export); a formatter without a
  // database holds none, and they are then read on a connection of their own, opened at first use.
  std::shared_ptr<platform::db::Connection> m_snapshotConnection;
  std::shared_ptr<platform::db::Connection> m_connection;
  std::unique_ptr<IResultFormatter> m_objResultFormatter;
  std::function<void(int)> m_rowsGathered;
  QHash<int32_t, std::vector<ResultFields>> m_resultsBySample;
  // The last analysis day's texts: a range's results mostly share a few days.
  struct DayTexts {
    QDate day;
    int32_t enDateFormat = -1;
    QString sDate;
    QString sIsoDate;
  };
  DayTexts m_lastDay;
  const DayTexts& dayTexts(const QDate& day, int32_t enDateFormat);
};

}  // namespace outfeed
