#pragma once
// Ratio rows of the patient reports. Result calculation stores ratio pairs of a sample (two of its
// results joined under a ratio definition, with a ratio status); a patient report prints each pair as
// a block after the sample's other results: a separator row ("***") where one is due, the two result
// rows, then a ratio row ("$$$") with the definition's name and the first dose as a percentage of the
// second, computed from the two result texts as the report prints them.
//
// CheckForRatioResults rebuilds the rows of a report (one long patient sample, or a short page of up
// to four samples) in that order; when no sample has a pair, or anything fails, the rows come back as
// they came, at their first row, and the failure is written to the event table, never raised. Each
// sample's block takes only that sample's own rows, and significant digits are compared as numbers.
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class TextServer;
}
namespace platform::db {
class Connection;
}
namespace reporting {
class DataTable;
}
namespace typesetter {
class ResultFormatWrapper;
}

namespace docuforge {

class RatioRows {
 public:
  struct Services {
    std::function<std::shared_ptr<platform::db::Connection>()> connection;  // the report writer's own
    typesetter::ResultFormatWrapper* results = nullptr;
    const platform::TextServer* texts = nullptr;
    bool printQualOnly = false;  // IC_PrintQualOnly
    bool longFormat = false;     // IC_ReportFormat at construction: rows of each sample from the master
    int16_t decimalFormat = 0;   // IC_DecimalFormat at construction
  };

  explicit RatioRows(Services services) : m_services(std::move(services)) {}

  // The master must hold at least one row.
  std::shared_ptr<reporting::DataTable> CheckForRatioResults(const std::shared_ptr<reporting::DataTable>& master);
  // True when the last CheckForRatioResults failed (and returned the master).
  bool failed() const { return m_bRatioError; }

  // sDose1 / sDose2 * 100 with nSigDigits significant digits in nDecimalFormat; "-999" when either
  // text is no number or the second is 0. A dose text with "-" counts up to it.
  static QString DoRatioCalculation(const QString& sDose1, const QString& sDose2, int16_t nSigDigits, int16_t nDecimalFormat);

 private:
  struct Failure {
    QString source;  // "::SwapRecords" and the like
    QString description;
  };
  std::shared_ptr<reporting::DataTable> GetDataSubset(int kind, int32_t sampleID);
  std::shared_ptr<reporting::DataTable> SetupRecordSwap(const std::shared_ptr<reporting::DataTable>& master);
  void SwapRecords(reporting::DataTable& copy, reporting::DataTable& source, int32_t sampleID);

  // The ratio pairs of a sample: its qryRatioResults rows and their result ids, pair k at 2k and 2k + 1.
  struct Pairs {
    std::shared_ptr<reporting::DataTable> rows;
    std::vector<int32_t> ids;
  };

  Services m_services;
  bool m_bRatioError = false;
  QList<int32_t> m_samples;      // in the order they first occur in the master
  QHash<int32_t, Pairs> m_pairs;  // filled by CheckForRatioResults, emptied when it ends
};

}  // namespace docuforge
