#include "database/toolbarsupportarchive.h"

#include "globals/varenluxglobals.h"

#include "database/maindatabase.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/storedquery.h"

namespace strongbox {

using platform::db::Connection;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::StoredQuery;

namespace {

const char* const kOrphanQueries[] = {"qryDeleteOrphanRecsPS", "qryDeleteOrphanRecsVS", "qryDeleteOrphanRecsCLS",
                                      "qryDeleteOrphanRecsAS"};

platform::Error notSupported() {
  return platform::Error::runtime(platform::RuntimeError::ActionNotSupported, QStringLiteral("Strongbox"));
}

QString existsQuery(enumRecords kind) {
  switch (kind) {
    case PENDING_SAMPLES: return QStringLiteral("qryPendingSamples");
    case RESULTS_IN_PROGRESS: return QStringLiteral("qryResultsInProgress");
    case PENDING_LIS: return QStringLiteral("qryPendingLIS");
  }
  throw notSupported();
}

QString deleteQuery(enumRecords kind) {
  switch (kind) {
    case PENDING_SAMPLES: return QStringLiteral("qryDeletePendingSamples");
    case RESULTS_IN_PROGRESS: return QStringLiteral("qryDeleteNotCompleteResults");
    case PENDING_LIS: return QStringLiteral("qryDeletePendingLIS");
  }
  throw notSupported();
}

// The running samples left without a result go row by row, through the query that shows them.
void deleteRunningSamplesWithoutResults(const std::shared_ptr<Connection>& connection) {
  const auto recordset = StoredQuery::open(connection, QStringLiteral("qryRunningSamplesWithoutResults"), {},
                                           CursorType::ForwardOnly, LockType::Pessimistic);
  while (!recordset->IsEOF()) {
    recordset->Delete();
    if (recordset->IsEOF()) break;  // that was the last row
    recordset->MoveNext();
  }
  recordset->Close();
}

}  // namespace

ToolbarSupportArchive::ToolbarSupportArchive() : m_databasePath(MainDatabase::path()) {}

bool ToolbarSupportArchive::LISActive() {
  return m_trail.database("LISActive", [&] {
    const auto connection = Connection::open(m_databasePath);
    platform::db::Recordset recordset(connection);
    recordset.Open(QStringLiteral("SELECT IC_LISMode FROM VarenluxConfiguration"), CursorType::ForwardOnly,
                   LockType::ReadOnly);
    if (recordset.IsBOF() && recordset.IsEOF()) return false;
    return platform::VariantConvert::toBoolean(recordset.value(QStringLiteral("IC_LISMode")));
  });
}

bool ToolbarSupportArchive::Exists(const enumRecords& enRecords) {
  return m_trail.database("Exists", [&] {
    const auto connection = Connection::open(m_databasePath);
    const auto recordset = StoredQuery::open(connection, existsQuery(enRecords), {}, CursorType::Static, LockType::ReadOnly);
    return recordset->RecordCount() != 0;
  });
}

void ToolbarSupportArchive::Delete(const enumRecords& enRecords) {
  m_trail.database("Delete", [&] {
    const QString query = deleteQuery(enRecords);
    const auto connection = Connection::open(m_databasePath);
    connection->BeginTrans();
    try {
      StoredQuery::execute(*connection, query);
      if (enRecords == RESULTS_IN_PROGRESS) deleteRunningSamplesWithoutResults(connection);
      if (enRecords != PENDING_LIS) {
        for (const char* orphans : kOrphanQueries) StoredQuery::execute(*connection, QString::fromLatin1(orphans));
        // The orphan queries looked at every key noted: none of them names a link row without its sample now.
        connection->Execute(QStringLiteral("DELETE FROM SampleLinksToCheck"));
      }
      connection->CommitTrans();
    } catch (...) {
      // Nothing of a failed clean-up may stay: the database is as it was before the call. Should the
      // rollback fail too, closing the connection undoes the transaction; the first error is reported.
      try {
        connection->RollbackTrans();
      } catch (const platform::Error&) {
      }
      throw;
    }
    connection->Execute(globals::withFinishedStatus(
        QStringLiteral("UPDATE Samples SET Sam_Status = {{Finished}} WHERE Sam_Status >= 1 AND Sam_Status < {{Finished}}")));
  });
}

}  // namespace strongbox
