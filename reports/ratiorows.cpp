/*
 * Rebuilds the row table of a patient report so that each sample's ratio pairs print as blocks
 * after that sample's other results. CheckForRatioResults collects the sample ids of the master
 * table and loads each sample's pairs into m_pairs. When at least one sample has a pair,
 * SetupRecordSwap builds a new table, passing each sample's rows to SwapRecords. Failures are
 * caught at these two levels and flagged in m_bRatioError. They are logged under the ReportManager
 * class name, and the master is returned positioned at its first row. m_pairs is filled and
 * emptied within a single CheckForRatioResults.
 */
#include "reports/ratiorows.h"

#include <QHash>
#include <QVariantList>
#include <optional>
#include <vector>

#include "formatting/resultformatwrapper.h"
#include "platform/core/error.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/reporting/datatable.h"
#include "reports/docuforgeerrors.h"
#include "reports/reportmanager.h"
#include "reports/reportquery.h"
#include "reports/reportrecords.h"

namespace docuforge {

using platform::VariantConvert;

namespace {

const QString kClass = QStringLiteral("ReportManager");
// Only this ratio status allows a ratio to be calculated. Any other status prints the no-ratio
// text instead.
constexpr int16_t kRatioMayBeCalculated = 20;
constexpr int32_t kTextNoRatio = 216;

void log(const char* source, int32_t number, const QString& description) {
  // The step name is appended to the class name, for example "ReportManager::SwapRecords".
  ReportManager::LogError(kClass + QLatin1String(source), number, description);
}

// Appends a row to `copy` with each of its columns taken from the column of that name in `source`'s
// current row (Null where the source has none).
void copyRow(reporting::DataTable& copy, const reporting::DataTable& source) {
  QVariantList values;
  for (const QString& column : copy.columns())
    values << (source.columnIndex(column) >= 0 ? source.value(column) : QVariant());
  copy.appendRow(std::move(values));
}

// A separator or ratio row of the sample of `source`'s current row.
void appendMarkRow(reporting::DataTable& copy, const reporting::DataTable& source, const QString& mark) {
  // Only the mark, the cup number and the sample id are set here. The caller fills the name and
  // units columns of a ratio row afterwards.
  copy.appendRow({});
  copy.setValue(QStringLiteral("Tests_Name"), mark);
  copy.setValue(QStringLiteral("Sam_CupNum"), source.value(QStringLiteral("Sam_CupNum")));
  copy.setValue(QStringLiteral("PS_SamplesID"), source.value(QStringLiteral("PS_SamplesID")));
}

bool findRow(reporting::DataTable& rows, const QString& column, int32_t id) {
  // The scan always starts at the first row. On a match the cursor stays on that row, so the
  // caller reads it next; with no match the cursor is at EOF.
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext())
    if (!VariantConvert::isNull(rows.value(column)) && VariantConvert::toLong(rows.value(column)) == id) return true;
  return false;
}

// A 16-bit value the holder can take; Null or out of range fails the step.
int16_t holderInteger(const QVariant& value) {
  // A Null raises a platform error, which the calling step's catch turns into a Failure.
  if (VariantConvert::isNull(value)) throw platform::Error::runtime(platform::RuntimeError::InvalidUseOfNull);
  return VariantConvert::toInteger(value);
}

}  // namespace

QString RatioRows::DoRatioCalculation(const QString& sDose1, const QString& sDose2, int16_t nSigDigits,
                                      int16_t nDecimalFormat) {
  try {
    auto usable = [&](QString dose) {
      // Only the text before the first dash counts, for example "12-15" is read as "12".
      const qsizetype dash = dose.indexOf(QLatin1Char('-'));
      if (dose.contains(QLatin1Char('-'))) dose = dose.left(dash).trimmed();
      // In decimal format 2 the text is converted before it is parsed, so the parser gets the form
      // it reads.
      if (nDecimalFormat == 2) dose = platform::ValueFormatter::ConvertNumberText(dose, 1, 2, -1, 0);
      return VariantConvert::parseNumber(dose.trimmed());
    };
    const std::optional<double> first = usable(sDose1);
    const std::optional<double> second = usable(sDose2);
    // A dose that is not a number, or a second dose of zero, gives the "-999" marker. For example,
    // "50" and "200" give 50 / 200 * 100 = 25, formatted to nSigDigits.
    if (!first || !second || *second == 0) return QStringLiteral("-999");
    const QString text = platform::ValueFormatter::FormatSignificant(*first / *second * 100.0, nSigDigits, nDecimalFormat);
    // An empty formatted text also counts as a failure. Callers compare the result with "-999" and
    // do nothing else with it.
    return text.isEmpty() ? QStringLiteral("-999") : text;
  } catch (const platform::Error&) {
    return QStringLiteral("-999");
  }
}

std::shared_ptr<reporting::DataTable> RatioRows::GetDataSubset(int kind, int32_t sampleID) {
  try {
    // Kind 0 reads the sample's ratio pairs and any other kind reads its short report rows. A
    // failure sets m_bRatioError and returns an empty table, so callers must check the flag
    // straight after the call.
    return ReportQuery::run(m_services.connection(), kind == 0 ? QStringLiteral("qryRatioResults") : QStringLiteral("qryPatShort"),
                            {{QStringLiteral("SampleID"), sampleID}});
  } catch (const platform::Error&) {
    m_bRatioError = true;
    return std::make_shared<reporting::DataTable>();
  }
}

std::shared_ptr<reporting::DataTable> RatioRows::CheckForRatioResults(const std::shared_ptr<reporting::DataTable>& master) {
  // Clears the state left by an earlier call on the same object.
  m_bRatioError = false;
  m_pairs.clear();
  m_samples.clear();
  try {
    for (master->MoveFirst(); !master->IsEOF(); master->MoveNext()) {
      const int32_t id = VariantConvert::toLong(master->value(QStringLiteral("PS_SamplesID")));
      // Each sample is kept once, in the order it first appears, and this order sets the order of
      // the rebuilt rows.
      if (!m_samples.contains(id)) m_samples << id;
    }
    master->MoveFirst();
    bool anyPairs = false;
    for (int32_t id : m_samples) {
      const auto pairs = GetDataSubset(0, id);
      // GetDataSubset catches its own errors, so the flag is turned into a Failure that names the
      // sample.
      if (m_bRatioError) throw Failure{QStringLiteral("::GetDataSubset"), QString::number(id)};
      std::vector<int32_t> ids;
      for (pairs->MoveFirst(); !pairs->IsEOF(); pairs->MoveNext()) {
        // The two result ids of a pair are stored next to each other: pair k sits at 2k and 2k +
        // 1.
        ids.push_back(VariantConvert::toLong(pairs->value(QStringLiteral("RR_Test1ResID"))));
        ids.push_back(VariantConvert::toLong(pairs->value(QStringLiteral("RR_Test2ResID"))));
      }
      anyPairs = anyPairs || !ids.empty();
      m_pairs.insert(id, Pairs{pairs, std::move(ids)});
    }
    // If no sample has a pair, the master is returned unchanged at its first row.
    if (!anyPairs) {
      m_pairs.clear();
      master->MoveFirst();
      return master;
    }
  } catch (const Failure& failure) {
    m_bRatioError = true;
    // The failure's source, such as "::GetDataSubset", is appended to the class name in the log.
    log(failure.source.toLatin1().constData(), kRatioStepFailed, failure.description);
    m_pairs.clear();
    master->MoveFirst();
    return master;
  } catch (const platform::Error&) {
    m_bRatioError = true;
    log("::CheckForRatioResults", kRatioStepFailed, QString());
    m_pairs.clear();
    master->MoveFirst();
    return master;
  }
  // The rebuild runs outside the try block. SetupRecordSwap catches and logs its own failures, and
  // m_pairs is emptied in both cases.
  auto result = SetupRecordSwap(master);
  m_pairs.clear();
  return result;
}

std::shared_ptr<reporting::DataTable> RatioRows::SetupRecordSwap(const std::shared_ptr<reporting::DataTable>& master) {
  try {
    auto copy = std::make_shared<reporting::DataTable>(master->columns());
    for (int32_t id : m_samples) {
      std::shared_ptr<reporting::DataTable> source;
      // In the long format the sample's rows are filtered out of the master. In the short format
      // each sample's rows are queried again.
      if (m_services.longFormat) {
        // Only the sample's own rows, also when the master holds a page of several samples.
        source = std::make_shared<reporting::DataTable>(master->columns());
        for (master->MoveFirst(); !master->IsEOF(); master->MoveNext())
          if (VariantConvert::toLong(master->value(QStringLiteral("PS_SamplesID"))) == id) copyRow(*source, *master);
      } else {
        source = GetDataSubset(1, id);
        if (m_bRatioError) throw Failure{QStringLiteral("::GetDataSubset"), QString::number(id)};
      }
      // A sample with no rows fails the whole rebuild, and the master is returned.
      if (source->rowCount() == 0) throw Failure{QStringLiteral("::SetupRecordSwap"), QString::number(id)};
      source->MoveFirst();
      try {
        SwapRecords(*copy, *source, id);
      } catch (const platform::Error&) {
        throw Failure{QStringLiteral("::SwapRecords"), QString::number(id)};
      } catch (const Failure& failure) {
        throw Failure{QStringLiteral("::SwapRecords"), failure.description};
      }
    }
    copy->MoveFirst();
    return copy;
  } catch (const Failure& failure) {
    m_bRatioError = true;
    log(failure.source.toLatin1().constData(), kRatioStepFailed, failure.description);
  } catch (const platform::Error&) {
    m_bRatioError = true;
    log("::SetupRecordSwap", kRatioStepFailed, QString());
  }
  // After any failure the partly built copy is dropped and the master comes back at its first row.
  master->MoveFirst();
  return master;
}

void RatioRows::SwapRecords(reporting::DataTable& copy, reporting::DataTable& source, int32_t sampleID) {
  // For a sample absent from m_pairs, QHash::value gives an empty Pairs, so its rows are copied as
  // they are.
  const Pairs& pairs = m_pairs.value(sampleID);
  const std::vector<int32_t>& ids = pairs.ids;
  if (ids.empty()) {
    // Copies from the current row, which the caller set to the first row.
    for (; !source.IsEOF(); source.MoveNext()) copyRow(copy, source);
    return;
  }
  auto inPair = [&](const QVariant& resultID) {
    if (VariantConvert::isNull(resultID)) return false;
    const int32_t id = VariantConvert::toLong(resultID);
    for (int32_t pairID : ids)
      if (pairID == id) return true;
    return false;
  };
  // The first block gets a "***" separator only when plain rows came before it. Every later block
  // gets one, because a finished block sets the flag.
  bool separatorDue = false;
  for (; !source.IsEOF(); source.MoveNext()) {
    // Rows of any of the sample's pairs are skipped here and written later inside their block.
    if (inPair(source.value(QStringLiteral("Res_ID")))) continue;
    copyRow(copy, source);
    separatorDue = true;
  }
  source.MoveFirst();

  reporting::DataTable& pairRows = *pairs.rows;
  const QString sampleText = QString::number(sampleID);
  // i + 1 < size keeps the second index in range.
  for (size_t i = 0; i + 1 < ids.size(); i += 2) {
    udtRatioHolder holder;
    // A pair whose first id is missing from the pair rows fails the sample.
    if (!findRow(pairRows, QStringLiteral("RR_Test1ResID"), ids[i])) throw Failure{{}, sampleText};
    if (separatorDue) appendMarkRow(copy, source, QStringLiteral("***"));

    auto takeResult = [&](int32_t resultID, int16_t& dilution, QString& dose, QString& units) {
      // findRow leaves the source on the result row, so the copy and the reads below use that row.
      if (!findRow(source, QStringLiteral("Res_ID"), resultID)) throw Failure{{}, sampleText};
      copyRow(copy, source);
      dilution = holderInteger(source.value(QStringLiteral("Res_TotalDilution")));
      dose = m_services.results->FormatResult(resultID, m_services.printQualOnly);
      units = m_services.results->Units();
    };
    takeResult(ids[i], holder.nTest1Dil, holder.sTest1Dose, holder.sTest1RptUnits);
    // The digits are read while the source is still on the first result, because the second
    // takeResult moves it.
    const int16_t firstDigits = holderInteger(source.value(QStringLiteral("Tests_SigDigits")));
    holder.sSigDigits = QString::number(firstDigits);
    takeResult(ids[i + 1], holder.nTest2Dil, holder.sTest2Dose, holder.sTest2RptUnits);
    // The smaller number of digits of the two tests, compared as numbers ("10" is more than "9").
    const QVariant secondDigits = source.value(QStringLiteral("Tests_SigDigits"));
    // If the second test's digits are Null, the first test's digits stay. For example, 3 and 2
    // give 2.
    if (!VariantConvert::isNull(secondDigits) && VariantConvert::toInteger(secondDigits) < firstDigits)
      holder.sSigDigits = QString::number(VariantConvert::toInteger(secondDigits));

    // The ratio row takes the cup number and sample id from the second result, where the source
    // now stands.
    appendMarkRow(copy, source, QStringLiteral("$$$"));
    // The pair row is matched on both ids. Its definition name, followed by " =", goes into
    // PatientName of the ratio row just appended.
    for (pairRows.MoveFirst(); !pairRows.IsEOF(); pairRows.MoveNext()) {
      if (VariantConvert::toLong(pairRows.value(QStringLiteral("RR_Test1ResID"))) == ids[i] &&
          VariantConvert::toLong(pairRows.value(QStringLiteral("RR_Test2ResID"))) == ids[i + 1]) {
        copy.setValue(QStringLiteral("PatientName"), VariantConvert::toText(pairRows.value(QStringLiteral("RDC_Name"))) + QStringLiteral(" ="));
        holder.nRatioStatus = holderInteger(pairRows.value(QStringLiteral("RR_Status")));
        break;
      }
    }
    const QString noRatio = m_services.texts->GetText(kTextNoRatio);
    // Different report units, or a status other than 20, print the no-ratio text. Statuses 10 and
    // 15 each log their own number, and every other status logs kRatioNotPrinted.
    if (holder.sTest1RptUnits != holder.sTest2RptUnits || holder.nRatioStatus != kRatioMayBeCalculated) {
      copy.setValue(QStringLiteral("Tests_DefUnits"), noRatio);
      const int32_t number = holder.nRatioStatus == 10   ? kRatioStatus10
                             : holder.nRatioStatus == 15 ? kRatioStatus15
                                                         : kRatioNotPrinted;
      log("::SwapRecords", number, sampleText);
    } else {
      // The digits text goes back to a number, which limits the significant digits of the
      // percentage.
      holder.sRatioCalc = DoRatioCalculation(holder.sTest1Dose, holder.sTest2Dose, holder.sSigDigits.toShort(),
                                             m_services.decimalFormat);
      if (holder.sRatioCalc != u"-999") {
        copy.setValue(QStringLiteral("Tests_DefUnits"), holder.sRatioCalc);
      } else {
        copy.setValue(QStringLiteral("Tests_DefUnits"), noRatio);
        log("::SwapRecords", kRatioNotComputed, sampleText);
      }
    }
    separatorDue = true;
  }
}

}  // namespace docuforge
