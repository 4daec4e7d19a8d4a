#include "results/maincontext.h"

#include <sqlite3.h>

#include <QScopeGuard>
#include <utility>

#include "database/factory.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "results/reckonererror.h"

namespace reckoner {

using namespace strongbox;

MainContext::MainContext() {
  m_data = Factory().CreateIStrongbox();
  openDataMembers();
  for (BoundRecord* record : std::initializer_list<BoundRecord*>{
           &configParameters, &testInfo, &sampleInfo, &results, &kitInfo, &newPatientSample, &adjustors,
           &retrieveControlName, &adjustmentHistory, &onLineDilutionFactor, &controlResult, &retrieveTstCtl,
           &controlLevels})
    record->Init(m_data);
  if (!m_data->MoveFirst(CONFIGURATION_ALL)) ErrorPublisher::raise(ReckonerError::NoConfiguration);
  // Read once: a later change of the configuration reaches only a Main made after it.
  cpsCalculator.SetDarkCountMeanLimit(configParameters.DarkCountMeanLimit());
  qcEvaluation.Init(m_data->GetDBConnection());
  ratioDefConfig.Init(m_data);
  ratioResults.Init(m_data);
}

MainContext::~MainContext() { teardown(); }

void MainContext::openDataMembers() {
  // Opened once and rebuilt by filter later; a filter on an id of 0 opens a member empty.
  const std::pair<enumDataMembers, const char*> members[] = {
      {CONFIGURATION_ALL, ""},
      {TESTS, ""},
      {Samples, "Sam_ID = 0"},
      {ADJUSTORS_AND_AS, "AS_SamplesID = 0"},
      {ADJUSTMENT_HISTORIES, "AdjHist_ID = 0"},
      {Kits, "Kits_ID = 0"},
      {strongbox::Results, "Res_ID = 0"},
      {PATIENT_SAMPLE_DATA, "PS_ID = 0"},
      {CONTROLS_AND_CLS_DATA, "Ctl_ID = 0"},
      {CONTROL_LEVEL_RESULTS, "CLR_ID = 0"},
      {LEVELS, "Lev_ID = 0"},
      {TESTS_CONTROLS, "TstCtl_ID = 0"},
      {DILUTION_FACTORS, ""},
      {ASSAY_SLOPE, ""},
      {INSTRUMENT_SLOPE, ""},
      {INTERCEPT_GUIDELINE_DATA, ""},
      // Every ratio definition as it stands now; the member is never rebuilt.
      {RATIO_DEFS, "RDC_ID > 0 ORDER BY RDC_ID ASC"},
      {RATIO_RESULTS, "RR_ID = 0"},
  };
  for (const auto& [member, filter] : members) m_data->CreateDataMember(member, QString::fromLatin1(filter));
}

void MainContext::teardown() noexcept {
  // Every step's failure is ignored so that teardown always runs to its end.
  for (BoundRecord* record : std::initializer_list<BoundRecord*>{
           &controlResult, &adjustors, &retrieveControlName, &kitInfo, &results, &sampleInfo, &testInfo,
           &configParameters, &adjustmentHistory, &onLineDilutionFactor, &newPatientSample, &retrieveTstCtl,
           &controlLevels}) {
    try {
      record->DestroyBindingCollection();
    } catch (...) {
    }
  }
  try {
    qcEvaluation.release();
  } catch (...) {
  }
  for (BoundRecord* record : std::initializer_list<BoundRecord*>{&ratioResults, &ratioDefConfig}) {
    try {
      record->DestroyBindingCollection();
    } catch (...) {
    }
  }
  m_data.reset();
}

void MainContext::save(enumDataMembers member) {
  if (member == strongbox::Results && m_inUnit && m_gatherResultSaves) {
    platform::db::Recordset* const recordset = results.recordset();
    if (recordset && recordset->editMode() != platform::db::EditMode::Add) {
      try {
        recordset->holdChanges();
      } catch (const platform::Error&) {
        dropAfterFailedSave(member);
        throw;
      }
      m_resultGathered = m_resultGathered || recordset->hasHeldChanges();
      return;
    }
  }
  if (mayReadResults(member)) storeGathered();
  store(member);
}

void MainContext::storeGathered() {
  if (!m_resultGathered) return;
  m_resultGathered = false;
  const platform::db::Recordset* const recordset = results.recordset();
  // Written already when the recordset left the row (a move saves what is pending on it).
  if (!recordset || !recordset->hasHeldChanges()) return;
  store(strongbox::Results);
}

bool MainContext::onRow(enumDataMembers member) { return !m_data->IsEOF(member) && !m_data->IsBOF(member); }

bool MainContext::mayReadResults(enumDataMembers member) {
  if (member == strongbox::Results) return true;
  // Members of one table each, other than Results.
  if (tableOf(member)) return false;
  switch (member) {
    case CONFIGURATION_ALL:
    case DILUTION_FACTORS:
    case TESTS_CONTROLS:
    case LEVELS:
      return false;
    default:
      return true;
  }
}

void MainContext::dropAfterFailedSave(enumDataMembers member) noexcept {
  if (const auto placed = m_placed.find(member); placed != m_placed.end()) placed->second.valid = false;
  m_held.clear();
  if (member == strongbox::Results) m_resultGathered = false;
  try {
    m_data->CancelUpdate(member);
  } catch (...) {
  }
}

void MainContext::store(enumDataMembers member) {
  sqlite3* const db = m_data->GetDBConnection()->handle();
  const int64_t before = sqlite3_total_changes64(db);
  try {
    m_data->Update(member);
  } catch (const platform::Error&) {
    dropAfterFailedSave(member);
    throw;
  }
  noteSave(member, sqlite3_total_changes64(db) - before);
  // The placed row saved: the record shows it as stored now. A save of another row of the member
  // leaves the placed one as it was read, which the change stamps tell.
  const auto placed = m_placed.find(member);
  if (m_inUnit && placed != m_placed.end() && placed->second.valid && shownKey(member) == placed->second.key)
    placed->second.stamp = m_data->GetDBConnection()->changeStamp();
}

const char* MainContext::heldTable(enumDataMembers member) {
  return member == Kits || member == ADJUSTMENT_HISTORIES ? tableOf(member) : nullptr;
}

void MainContext::noteSave(enumDataMembers member, int64_t changes) {
  if (changes == 0) return;
  // A save of one row of a member of one table changes that table alone; anything else may have
  // changed other tables too.
  const char* saved = tableOf(member);
  for (auto& [heldMember, held] : m_held) {
    const char* table = heldTable(static_cast<enumDataMembers>(heldMember));
    if (!table || (saved && qstrcmp(saved, table) == 0))
      held.valid = false;
    else if (saved && changes == 1)
      ++held.otherTableSaves;
    // Otherwise the save's triggers (or a save of more rows) changed other rows as well and the count
    // no longer matches: whether any of them is a held row, the connection's account of its own writes
    // tells (rowsUnchanged).
  }
}

bool MainContext::holdsSameRows(enumDataMembers member, const QString& condition, const QVariantList& values) {
  const auto held = m_held.find(member);
  if (!m_inUnit || held == m_held.end() || !held->second.valid || held->second.condition != condition) return false;
  const HeldRows& rows = held->second;
  if (rows.values.size() != values.size()) return false;
  // Qt calls 5 and 5.0 equal; the engine need not.
  for (qsizetype i = 0; i < values.size(); ++i)
    if (rows.values[i].metaType() != values[i].metaType() || rows.values[i] != values[i]) return false;
  return rowsUnchanged(rows);
}

bool MainContext::rowsUnchanged(const HeldRows& rows) {
  // Asked under the unit's write lock only: the answer about other connections is exact there.
  if (!m_inUnit || !rows.valid) return false;
  const auto connection = m_data->GetDBConnection();
  const platform::db::ChangeStamp now = connection->changeStamp();
  if (now.otherConnections == rows.stamp.otherConnections &&
      now.ownChanges - rows.stamp.ownChanges == rows.otherTableSaves)
    return true;
  // Units stored since, or saves whose triggers wrote other tables: the rows are as read when every
  // change since is a save the connection accounted for, no other connection committed, and none of
  // those saves wrote a row of the held table.
  return connection->ownWritesCover(rows.stamp, now) && !connection->ownWritesTouchedTable(rows.table, rows.stamp);
}

bool MainContext::fetch(enumDataMembers member, const QString& condition, const QVariantList& values) {
  if (mayReadResults(member)) storeGathered();
  // Another filter may hold other rows besides: no key fetch answers from it.
  if (const auto placed = m_placed.find(member); placed != m_placed.end()) placed->second.valid = false;
  if (!heldTable(member)) {
    const bool found = m_data->Fetch(condition, values, member);
    if (found) placeIfAlone(member);
    return found;
  }
  if (holdsSameRows(member, condition, values)) {
    m_data->CancelUpdate(member);
    return m_data->MoveFirst(member);
  }
  m_held[member].valid = false;
  const bool found = m_data->Fetch(condition, values, member);
  if (!found || !m_inUnit) return found;
  HeldRows held{true, condition, values, m_data->GetDBConnection()->changeStamp(), 0,
                QString::fromLatin1(heldTable(member)), false};
  if (member == Kits) {
    // Whether the kit found is the only one: then a look-up of that kit by its key finds the rows held.
    held.oneRow = !m_data->MoveNext(member);
    m_data->MoveFirst(member);
  }
  m_held[member] = std::move(held);
  return found;
}

const char* MainContext::tableOf(enumDataMembers member) {
  // The members of one whole table ("SELECT * FROM Samples") that result calculation works with.
  switch (member) {
    case Samples:
      return "Samples";
    case strongbox::Results:
      return "Results";
    case TESTS:
      return "Tests";
    case Kits:
      return "Kits";
    case ADJUSTMENT_HISTORIES:
      return "AdjustmentHistories";
    case CONTROL_LEVEL_RESULTS:
      return "ControlLevelResults";
    case PATIENT_SAMPLE_DATA:
      return "PatientSamples";
    case RATIO_RESULTS:
      return "RatioResults";
    default:
      return nullptr;
  }
}

int32_t MainContext::shownKey(enumDataMembers member) const {
  switch (member) {
    case Samples:
      return sampleInfo.SampleID();
    case strongbox::Results:
      return results.ResultID();
    case TESTS:
      return testInfo.TestsID();
    case Kits:
      return kitInfo.KitID();
    default:
      return 0;
  }
}

bool MainContext::stillShows(enumDataMembers member, int32_t key) {
  // Asked under the unit's write lock only: the answer about other connections is exact there.
  if (!m_inUnit || shownKey(member) != key) return false;
  const auto placed = m_placed.find(member);
  if (placed == m_placed.end() || !placed->second.valid || placed->second.key != key) return false;
  const PlacedRow& row = placed->second;
  const auto connection = m_data->GetDBConnection();
  const platform::db::ChangeStamp now = connection->changeStamp();
  const bool asRead = now == row.stamp || (connection->ownWritesCover(row.stamp, now) &&
                                           !connection->ownWritesTouched(*row.table, key, row.stamp));
  return asRead && !m_data->IsEOF(member) && !m_data->IsBOF(member);
}

void MainContext::place(enumDataMembers member, int32_t key) {
  // Only where the key is the table's row number and the record's key is known.
  const char* table = member == Samples || member == strongbox::Results ? tableOf(member) : nullptr;
  if (!m_inUnit || !table) return;
  PlacedRow& row = m_placed[member];
  row.valid = false;
  const auto connection = m_data->GetDBConnection();
  if (!row.table) row.table = connection->tableInfo(QString::fromLatin1(table));
  if (!row.table || row.table->rowidAlias.isEmpty()) return;
  row = {true, key, connection->changeStamp(), row.table};
}

void MainContext::placeIfAlone(enumDataMembers member) {
  const BoundRecord* record = member == Samples ? static_cast<const BoundRecord*>(&sampleInfo)
                              : member == strongbox::Results ? static_cast<const BoundRecord*>(&results)
                                                             : nullptr;
  const platform::db::Recordset* recordset = record ? record->recordset() : nullptr;
  if (recordset && recordset->RecordCount() == 1) place(member, shownKey(member));
}

bool MainContext::fetchByKey(enumDataMembers member, const QString& condition, int32_t key) {
  const auto held = m_held.find(member);
  const bool shown = stillShows(member, key) ||
                     (held != m_held.end() && held->second.oneRow && shownKey(member) == key &&
                      rowsUnchanged(held->second) && !m_data->IsEOF(member) && !m_data->IsBOF(member));
  if (shown) {
    // The member holds that one row alone, as a fetch would. As after a fetch, what the record had not
    // handed in is dropped and its fields show the row as stored, with what the unit gathered for it.
    if (member == strongbox::Results && m_resultGathered)
      results.recordset()->showAgain();
    else
      m_data->CancelUpdate(member);
    return true;
  }
  const bool found = fetch(member, condition, {key});
  if (found) place(member, key);
  return found;
}

bool MainContext::findByKey(enumDataMembers member, QLatin1StringView keyColumn, int32_t key) {
  // Always a real find: it leaves the row shown (storing what its record marked) before it looks.
  if (mayReadResults(member)) storeGathered();
  return m_data->Find(QStringLiteral("%1 = %2").arg(keyColumn).arg(key), member);
}

void MainContext::storeAsOneUnit(const QString& procedure, const std::function<void()>& body) {
  if (m_inUnit) {
    body();
    return;
  }
  int level = 0;
  try {
    level = m_data->BeginTrans();
  } catch (const platform::Error& error) {
    errors.publishCaught(procedure, error);
    return;
  }
  m_inUnit = true;
  const uint64_t failuresBefore = errors.handlingFailures();
  bool gatheredStored = true;
  try {
    body();
    // The result row as its steps left it. Not written, the unit is not kept: its events would
    // announce what was never stored.
    try {
      storeGathered();
    } catch (const platform::Error& error) {
      gatheredStored = false;
      errors.publishCaught(procedure, error);
    }
  } catch (...) {
    m_inUnit = false;
    m_deferredEvents.clear();
    undoUnit(level);
    throw;
  }
  m_inUnit = false;
  std::vector<std::function<void()>> events;
  events.swap(m_deferredEvents);
  const auto connection = m_data->GetDBConnection();
  if (!gatheredStored || errors.handlingFailures() != failuresBefore || connection->transactionAborted()) {
    undoUnit(level);
    return;
  }
  try {
    m_data->CommitTrans();
  } catch (const platform::Error& error) {
    undoUnit(level);
    errors.publishCaught(procedure, error);
    return;
  }
  for (const auto& event : events) event();
}

void MainContext::undoUnit(int level) noexcept {
  // The records may show rows as this unit saved them, which the rollback takes back.
  m_placed.clear();
  m_held.clear();
  // What was gathered for the result row goes with the unit.
  if (m_resultGathered) {
    m_resultGathered = false;
    try {
      m_data->CancelUpdate(strongbox::Results);
    } catch (...) {
    }
  }
  try {
    const auto connection = m_data->GetDBConnection();
    while (connection->transactionLevel() >= level && connection->transactionLevel() > 0) m_data->RollbackTrans();
  } catch (...) {
    // The engine has let go of the transaction already; there is nothing left to undo.
  }
}

void MainContext::raiseOrDefer(std::function<void()> event) {
  if (m_inUnit)
    m_deferredEvents.push_back(std::move(event));
  else
    event();
}

void MainContext::raiseCheckTemperatureHistory(int32_t resultId, int32_t diluentFactorId) {
  if (m_listener) m_listener->CheckTemperatureHistory(resultId, diluentFactorId);
}

void MainContext::raiseResultComplete(const globals::typeResultID& resultId, const QString& accession, int16_t cup,
                                      const globals::typeDoseResult& dose, int32_t testId, int32_t status) {
  raiseOrDefer([this, resultId, accession, cup, dose, testId, status] {
    if (!m_listener) return;
    globals::typeResultID id = resultId;
    QString text = accession;
    int16_t cupCopy = cup;
    globals::typeDoseResult doseCopy = dose;
    int32_t testCopy = testId;
    auto statusCopy = static_cast<globals::enumStatus>(status);
    m_listener->ResultComplete(id, text, cupCopy, doseCopy, testCopy, statusCopy);
  });
}

void MainContext::raiseSampleComplete(const globals::typeSampleInfo& sample) {
  if (sampleFinishing) sampleFinishing(sample.lSampleID);
  raiseOrDefer([this, sample] {
    if (!m_listener) return;
    globals::typeSampleInfo copy = sample;
    const int32_t outer = sampleCompleteRaised;
    sampleCompleteRaised = sample.lSampleID;
    const auto restore = qScopeGuard([this, outer] { sampleCompleteRaised = outer; });
    m_listener->SampleComplete(copy);
  });
}

void MainContext::raiseAdjustmentComplete(int32_t adjustmentId) {
  raiseOrDefer([this, adjustmentId] {
    if (!m_listener) return;
    int32_t copy = adjustmentId;
    m_listener->AdjustmentComplete(copy);
  });
}

}  // namespace reckoner
