#pragma once
// The result formatter: turns one stored result, named by its Res_ID, into what every screen, report,
// export line and LIS message shows of it: a display text, the reporting units, the translated flags
// and the review-range mark.
//
// Each user makes its own formatter (it opens its own connection to the main database and reads the
// test definitions with their normal ranges and the decimal format once, at construction), gives it
// its text server with Init, and then for each result calls FormatResult and reads Units,
// InReviewRange, Flags or ConcatenateFlags before the next FormatResult.
//
// What FormatResult leaves:
//   | case                                        | text                   | Units        | Flags      | InReviewRange |
//   |---------------------------------------------|------------------------|--------------|------------|---------------|
//   | result unfinished (Res_Status below 20)     | ""                     | ""           | empty      | False         |
//   | no such result, its test not known, or      | text 1243              | ""           | empty      | False         |
//   |   Res_Status 40 or above                    |                        |              |            |               |
//   | the engine marks it not reportable          | text 1243              | test's units | empty      | False         |
//   | the engine gives an info code 1 to 6        | the info text          | ""           | sorted     | True          |
//   | the engine gives a value                    | sign and number        | test's units | sorted     | True          |
// The info texts are the text server's texts 1244, 1243, 1245, 1240, 1239 and 1241 for the codes 1 to
// 6, unchanged: callers compare them with those texts.
//
// Flags: at most ten translated texts, keyed by their mnemonics, in display order (see
// resultflagtable.h); the formatter adds EXP (the kit had expired when the result was analysed) and
// HADJ (the adjustment is dated after the analysis) to the engine's codes and decides the QC position
// from the result's stored QC state.
//
// A formatter never given a text server uses one of the process language (TextServer's default) for
// every text it needs, instead of failing; the first Init still decides the server from then on.
//
// Errors are raised again with the number unchanged and "|ResultFormatWrapper::<operation>" appended
// to the source for each operation passed through (data-access operations add "(ADOError)-" and the
// database's description). One formatter serves one caller on one thread.
#include "platform/core/keyedcollection.h"
#include "platform/core/textserver.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::db {
class Connection;
struct HashedText;
class ReadTransaction;
class Recordset;
}  // namespace platform::db

namespace platform::format {
class FormatEngine;
class FormatEngineData;
}  // namespace platform::format

namespace typesetter {

// Translated flag texts keyed by mnemonic ("HI", "LOW", ...), 1-based positions in display order.
using FlagCollection = platform::KeyedCollection<QString, QString>;

class ResultFormatWrapper {
 public:
  // Opens the connection (PATHS/PATH_TO_MAINDB) and reads the test cache and the decimal format; a
  // failure leaves the construction with the error ("|ResultFormatWrapper::OpenConnection(ADOError)-...").
  ResultFormatWrapper();
  ~ResultFormatWrapper();
  ResultFormatWrapper(const ResultFormatWrapper&) = delete;
  ResultFormatWrapper& operator=(const ResultFormatWrapper&) = delete;

  // Units of the last result formatted: the test's Tests_ReportingUnits, "" after an info text.
  QString Units() const { return m_sUnits; }
  // The flags of the last result formatted, the collection itself (the next FormatResult makes a new
  // one, so a caller that keeps this one keeps these flags); null before the first FormatResult.
  std::shared_ptr<FlagCollection> Flags() const { return m_colFlags; }
  // True exactly when the last FormatResult used the engine's output (an info code or a value).
  bool InReviewRange() const { return m_bInReviewRange; }
  // Keeps the text server when the formatter holds none yet: the first Init wins.
  void Init(std::shared_ptr<const platform::TextServer> objString);
  // The display text of the result; see the table above.
  QString FormatResult(int32_t lResultID, bool bDisplayQualOnly);
  // The columns of a result the formatter reads, comma-separated, for a caller that reads many
  // results in one query: it selects these (each the Results column of that name, in this order) and
  // gives each result's values to the overload below instead of having each result looked up again.
  static const QString& ResultColumns();
  // The same as FormatResult(lResultID, ...) for a result whose ResultColumns the caller read;
  // `resultColumns` empty stands for no such result.
  QString FormatResult(int32_t lResultID, const QVariantList& resultColumns, bool bDisplayQualOnly);
  // Holds a read transaction on the formatter's connection while the answer lives: a caller that
  // formats many results in a row (an export) reads them all from one snapshot, and the engine takes
  // its locks once instead of for every query.
  std::unique_ptr<platform::db::ReadTransaction> HoldSnapshot();
  // The items of Flags joined with "," and no blank; "" when there are none. Before the first
  // FormatResult there is no collection to join: Object variable not set (91).
  QString ConcatenateFlags() const;

 private:
  // Input status of FetchInputData.
  enum InputStatus : int32_t { InputsReady = 0, NoResult = 1, Unfinished = 2, ErrorStatus = 3 };

  void OpenConnection();
  void BuildCommands();
  void BuildTestsAndNormalRangesRS();
  void BuildConfigSettings();
  std::unique_ptr<platform::db::Recordset> CreateRecordset(const QString& sql, int32_t cursorLocation,
                                                           int32_t cursorType);
  // What the formatter reads of a test and its first normal range, as the columns hold it.
  struct TestInputs {
    QVariant sigDigits, reportingUnits, reportingFactor, assayMax, assayMin, formula, acceptCriteria, normalHigh,
        normalLow, calibrationFrequency;
  };

  // The first row of a keyed look-up, its columns in the statement's order; nothing without a row.
  std::optional<QVariantList> lookUp(const platform::db::HashedText& sql, int32_t key);
  // The same, kept by key while a snapshot is held: the results of an export share a few kits and
  // adjustments.
  std::optional<QVariantList> lookUpInSnapshot(const platform::db::HashedText& sql, int32_t key,
                                               QHash<int32_t, std::optional<QVariantList>>& cache);
  int32_t FetchInputData(int32_t lResultID, const std::optional<QVariantList>& fetched);
  // Formats a result whose look-up is done; called after Reset().
  QString FormatFetched(int32_t lResultID, const std::optional<QVariantList>& fetched, bool bDisplayQualOnly);
  std::optional<QVariantList> FetchResult(int32_t lResultID);
  std::optional<QVariantList> FetchKit(int32_t lKitID);
  int32_t TestIDOfKit(const std::optional<QVariantList>& kit);
  int32_t FetchLevelsIDForCLR(int32_t lResultID);
  std::optional<QVariantList> FetchLevel(int32_t lLevelID);
  bool IsKitExpired(const std::optional<QVariantList>& kit, int32_t resultStatus, double dtReferenceTime);
  bool IsAdjustmentValid(const QVariantList& result, const TestInputs& test, double dtReferenceTime);

  // Clears the engine's inputs and every output of the result before.
  void Reset();
  void SetOutputData();
  QString ConvertResultInfoToString(int32_t lInfoCode) const;
  std::vector<int32_t> SortFlags(const std::vector<int32_t>& codes) const;
  std::shared_ptr<FlagCollection> ConvertFlagsToString(const std::vector<int32_t>& codes) const;
  // The text of a text number from the server Init kept, or from a process-language server.
  QString textOf(int32_t lTextNumber) const;

  std::shared_ptr<platform::db::Connection> m_objConnection;
  QHash<int32_t, TestInputs> m_tests;  // by Tests_ID
  QHash<int32_t, std::optional<QVariantList>> m_kitsInSnapshot;         // by Kits_ID
  QHash<int32_t, std::optional<QVariantList>> m_adjustmentsInSnapshot;  // by AdjHist_ID
  std::shared_ptr<const platform::TextServer> m_objString;
  std::shared_ptr<platform::format::FormatEngine> m_objFormatEngine;
  std::shared_ptr<platform::format::FormatEngineData> m_objFormatEngineData;
  uint8_t m_byDecimalFormat = 0;
  bool m_bKitExpired = false;
  bool m_bInReviewRange = false;
  QString m_sResult;
  std::shared_ptr<FlagCollection> m_colFlags;
  // The flags of each list of codes made so far, in the language of m_flagSetsLanguage.
  mutable std::map<std::vector<int32_t>, FlagCollection> m_flagSets;
  mutable int32_t m_flagSetsLanguage = -1;
  QString m_sUnits;
  bool m_bAdjustmentAfterAnalysis = false;
  bool m_bQCFailed = false;
  bool m_bQCNotEvaluated = false;
};

}  // namespace typesetter
