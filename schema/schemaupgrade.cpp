#include "schema/schemaupgrade.h"

#include "globals/varenluxglobals.h"

#include "platform/core/errortrail.h"
#include "platform/db/connection.h"
#include "platform/db/sqlquote.h"
#include "platform/db/statement.h"
#include "schema/dueconditions.h"
#include "schema/embeddedsql.h"
#include "schema/sqlscript.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>

namespace schema {

namespace {

using platform::db::Connection;
using platform::db::SqlQuote;
using platform::db::Statement;

// This build's tables of a kind, made in memory from the built-in definitions: what a step compares a
// file with and takes the new table definitions from.
std::shared_ptr<Connection> referenceOf(DatabaseKind kind) {
  auto reference = Connection::open(QStringLiteral(":memory:"), Connection::OpenMode::CreateIfMissing);
  reference->executeScript(DatabaseCreator::definitions(kind));
  return reference;
}

bool sameNames(const QStringList& a, const QStringList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const QString& x, const QString& y) {
           return x.compare(y, Qt::CaseInsensitive) == 0;
         });
}

struct SchemaObject {
  QString type;
  QString name;
  QString sql;
};

QList<SchemaObject> schemaObjects(Connection& database, const QString& condition, const QVariantList& parameters = {}) {
  QList<SchemaObject> objects;
  Statement query(database.handle(), QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND (%1) "
                                                    "ORDER BY rowid")
                                         .arg(condition));
  query.bindAll(parameters);
  while (query.step()) objects.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
  return objects;
}

// Makes the table anew as this build defines it, its rows copied in row number order: the new table's
// `into` columns take the old table's `from` expressions. Views and triggers would follow a renamed
// table (or stop the rename when they name a table that is gone for the moment): they are set aside and
// made again afterwards, as are the table's indexes.
void rebuild(Connection& database, const QString& table, const QString& definition, const QString& into,
             const QString& from) {
  const QList<SchemaObject> setAside = schemaObjects(
      database, QStringLiteral("type IN ('view', 'trigger') OR (type = 'index' AND tbl_name = ?1 COLLATE NOCASE)"), {table});
  for (const SchemaObject& object : setAside)
    if (object.type != QLatin1String("index"))
      database.executeScript(QStringLiteral("DROP %1 %2").arg(object.type.toUpper(), SqlQuote::name(object.name)));
  const QString old = SqlQuote::name(QStringLiteral("vl_upgrade_") + table);
  database.executeScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(SqlQuote::name(table), old));
  database.executeScript(definition);
  database.executeScript(
      QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid").arg(SqlQuote::name(table), into, from, old));
  database.executeScript(QStringLiteral("DROP TABLE %1").arg(old));
  for (const QString& type : {QStringLiteral("index"), QStringLiteral("trigger"), QStringLiteral("view")})
    for (const SchemaObject& object : setAside)
      if (object.type == type) database.executeScript(object.sql);
}

QString quotedList(const QStringList& columns) {
  QStringList quoted;
  for (const QString& column : columns) quoted << SqlQuote::name(column);
  return quoted.join(QStringLiteral(", "));
}

// Makes the table anew, its rows copied with their row numbers as the new key appended last, so that
// every row keeps the identity it had.
void rebuildWithKey(Connection& database, const QString& table, const QString& definition, const QStringList& columns,
                    const QString& key) {
  const QString list = quotedList(columns);
  rebuild(database, table, definition, list + QStringLiteral(", ") + SqlQuote::name(key), list + QStringLiteral(", rowid"));
}

// Step 1: every table whose rows had no key of their own gets this build's key, appended last.
QStringList appendKeys(Connection& database, Connection& reference, int /*startingVersion*/) {
  QStringList tables;
  for (const SchemaObject& object : schemaObjects(reference, QStringLiteral("type = 'table' AND name NOT LIKE 'sqlite%'"))) {
    const auto wanted = reference.tableInfo(object.name);
    if (!wanted || wanted->rowidAlias.isEmpty() ||
        wanted->columns.last().compare(wanted->rowidAlias, Qt::CaseInsensitive) != 0)
      continue;
    const auto present = database.tableInfo(object.name);
    if (!present || sameNames(present->columns, wanted->columns)) continue;  // not ours, or done already
    const QStringList earlier = wanted->columns.mid(0, wanted->columns.size() - 1);
    if (!sameNames(present->columns, earlier))
      throw platform::Error(SchemaUpgrade::UnknownLayout, QString(),
                            QStringLiteral("the table %1 of %2 has the columns %3, neither this build's nor an earlier "
                                           "build's layout; the file was left as it is")
                                .arg(object.name, database.path(), present->columns.join(QStringLiteral(", "))));
    rebuildWithKey(database, present->name, object.sql, present->columns, wanted->rowidAlias);
    tables << present->name;
  }
  return tables;
}

// The earlier layout of a table that this build made longer at its end: present is either that layout
// (the step appends the rest) or already this build's (nothing to do); anything else is not ours.
bool needsAppendedColumns(const platform::db::TableInfo& present, const platform::db::TableInfo& wanted,
                          qsizetype appended, const QString& path) {
  if (sameNames(present.columns, wanted.columns)) return false;
  if (sameNames(present.columns, wanted.columns.mid(0, wanted.columns.size() - appended))) return true;
  throw platform::Error(SchemaUpgrade::UnknownLayout, QString(),
                        QStringLiteral("the table %1 of %2 has the columns %3, neither this build's nor an earlier "
                                       "build's layout; the file was left as it is")
                            .arg(present.name, path, present.columns.join(QStringLiteral(", "))));
}

// Appends to an earlier build's table the one column this build's has after it (`type` as ALTER TABLE
// takes it); answers whether it did (not when the table is not there or has the column already).
bool appendColumn(Connection& database, Connection& reference, const QString& table, const QString& column,
                  const QString& type) {
  const auto present = database.tableInfo(table);
  const auto wanted = reference.tableInfo(table);
  if (!present || !wanted || !needsAppendedColumns(*present, *wanted, 1, database.path())) return false;
  database.executeScript(
      QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(SqlQuote::name(table), SqlQuote::name(column), type));
  return true;
}

// Makes a table or index that this build has and the file lacks, as this build defines it.
bool createMissing(Connection& database, Connection& reference, const QString& type, const QString& name) {
  const QList<SchemaObject> present =
      schemaObjects(database, QStringLiteral("type = ?1 AND name = ?2 COLLATE NOCASE"), {type, name});
  if (!present.isEmpty()) return false;
  const QList<SchemaObject> wanted =
      schemaObjects(reference, QStringLiteral("type = ?1 AND name = ?2 COLLATE NOCASE"), {type, name});
  if (wanted.isEmpty()) return false;
  database.executeScript(wanted.first().sql);
  return true;
}

// Step 2: the QC graph's stock comments (a table of their own) and the comment of each control result
// (a column appended to the control result rows, 0 for every row there was: no comment).
QStringList addQCComments(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  const QString results = QStringLiteral("ControlLevelResults");
  const bool present = database.tableInfo(results) != nullptr;
  if (appendColumn(database, reference, results, QStringLiteral("CLR_CommentID"), QStringLiteral("INTEGER DEFAULT 0")))
    changed << QStringLiteral("ControlLevelResults.CLR_CommentID");
  if (present && createMissing(database, reference, QStringLiteral("index"), QStringLiteral("ControlLevelResults_Comment")))
    changed << QStringLiteral("ControlLevelResults_Comment");
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("QCComments")))
    changed << QStringLiteral("QCComments");
  database.clearSchemaCache();
  return changed;
}

// Step 3: the record of the finished samples whose automatic print step has run. The samples an earlier
// build finished were printed by it as well as it could: they are noted as done, so that the first start
// of this build prints only what it finishes itself or a stop of its own left unprinted.
QStringList addSampleAutoPrints(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("SampleAutoPrints"))) {
    changed << QStringLiteral("SampleAutoPrints");
    if (database.tableInfo(QStringLiteral("Samples")))
      database.executeScript(globals::withFinishedStatus(QStringLiteral(
          "INSERT INTO SampleAutoPrints (SAP_SamplesID) SELECT Sam_ID FROM Samples WHERE Sam_Status = {{Finished}} "
          "ORDER BY Sam_ID")));
  }
  if (createMissing(database, reference, QStringLiteral("index"), QStringLiteral("SampleAutoPrints_Sample")))
    changed << QStringLiteral("SampleAutoPrints_Sample");
  database.clearSchemaCache();
  return changed;
}

// Step 4: the indexes that bound a date range's reads by the range, not by everything stored.
QStringList addRangeIndexes(Connection& database, Connection& reference, int /*startingVersion*/) {
  QStringList made;
  for (const QString& index :
       {QStringLiteral("Samples_TimeCreated"), QStringLiteral("Samples_AccessionNum"), QStringLiteral("Results_LISSendTag")})
    if (createMissing(database, reference, QStringLiteral("index"), index)) made << index;
  return made;
}

// Catalogue tables (main database, step 5) and the error texts (languages database, step 1): their
// INTEGER key becomes AUTOINCREMENT, so that the engine never gives a row entered without a key the
// number of a row deleted before. Each table keeps its columns where they were and every row its key.
QStringList keysNeverReused(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList tables;
  for (const SchemaObject& object : schemaObjects(reference, QStringLiteral("type = 'table' AND name NOT LIKE 'sqlite%'"))) {
    const auto wanted = reference.tableInfo(object.name);
    const auto present = database.tableInfo(object.name);
    if (!wanted || !present || !wanted->autoIncrement || present->autoIncrement || wanted->rowidAlias.isEmpty() ||
        present->rowidAlias.compare(wanted->rowidAlias, Qt::CaseInsensitive) != 0)
      continue;  // not ours, already so, or a table whose key step 1 appends
    if (!sameNames(present->columns, wanted->columns))
      throw platform::Error(SchemaUpgrade::UnknownLayout, QString(),
                            QStringLiteral("the table %1 of %2 has the columns %3, not this build's layout; the file "
                                           "was left as it is")
                                .arg(object.name, database.path(), present->columns.join(QStringLiteral(", "))));
    const QString list = quotedList(present->columns);
    rebuild(database, present->name, object.sql, list, list);
    tables << present->name;
  }
  database.clearSchemaCache();
  return tables;
}

// Step 6: what a start catches up on is read from what a stop left, not from everything stored: the
// samples still owed their automatic print step (filled once here, then kept by the engine) and an index
// of the finished results never sent (this build no longer defines it, so it is not made: step 7 replaces it).
QStringList addStartCatchUp(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  const bool samples = database.tableInfo(QStringLiteral("Samples")) && database.tableInfo(QStringLiteral("SampleAutoPrints"));
  if (samples && createMissing(database, reference, QStringLiteral("table"), QStringLiteral("SampleAutoPrintsDue"))) {
    changed << QStringLiteral("SampleAutoPrintsDue");
    database.executeScript(
        QStringLiteral("INSERT INTO SampleAutoPrintsDue (SAPD_SamplesID) SELECT Sam_ID FROM Samples WHERE %1 ORDER BY Sam_ID")
            .arg(DueConditions::sampleOwedPrint()));
  }
  if (samples) {
    for (const QString& index : {QStringLiteral("SampleAutoPrintsDue_Sample")})
      if (createMissing(database, reference, QStringLiteral("index"), index)) changed << index;
    for (const QString& trigger : {QStringLiteral("SampleAutoPrintsDue_Added"), QStringLiteral("SampleAutoPrintsDue_Finished"),
                                   QStringLiteral("SampleAutoPrintsDue_Done")})
      if (createMissing(database, reference, QStringLiteral("trigger"), trigger)) changed << trigger;
  }
  if (database.tableInfo(QStringLiteral("Results")) &&
      createMissing(database, reference, QStringLiteral("index"), QStringLiteral("Results_Unsent")))
    changed << QStringLiteral("Results_Unsent");
  database.clearSchemaCache();
  return changed;
}

// Step 7: the record of the finished adjustments still owed their automatic print step. It starts
// empty: the adjustments an earlier build finished were printed by it as well as it could.
QStringList addAdjustmentAutoPrints(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("AdjustmentAutoPrintsDue")))
    changed << QStringLiteral("AdjustmentAutoPrintsDue");
  if (createMissing(database, reference, QStringLiteral("index"), QStringLiteral("AdjustmentAutoPrintsDue_Adjustment")))
    changed << QStringLiteral("AdjustmentAutoPrintsDue_Adjustment");
  database.clearSchemaCache();
  return changed;
}

// The first schema number whose build judged at each start every finished result never sent (its files
// are 3 on); the builds before judged a result once, as it finished, and never again.
constexpr int kFirstVersionJudgingAtEachStart = 3;

// Step 8: what automatic sending has not judged yet is read at start from a record the engine keeps, not
// from every finished result never sent (those that the rules declined stayed there for ever). A file of
// a build that judged them all again at each start gets every such result on the record, so that the
// first start of this build does so once, with the rules of that moment, and keeps only what a stop
// leaves from then on. A file of a build before that starts with an empty record, as the adjustments'
// does: that build judged each result once, as it finished, and what it declined stays declined. The
// partial index the start read goes.
QStringList addResultAutoSendsDue(Connection& database, Connection& reference, int startingVersion) {
  database.clearSchemaCache();
  QStringList changed;
  if (!database.tableInfo(QStringLiteral("Results"))) return changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("ResultAutoSendsDue"))) {
    changed << QStringLiteral("ResultAutoSendsDue");
    if (startingVersion >= kFirstVersionJudgingAtEachStart)
      database.executeScript(
          QStringLiteral("INSERT INTO ResultAutoSendsDue (RASD_ResultsID) SELECT Res_ID FROM Results WHERE %1 ORDER BY Res_ID")
              .arg(DueConditions::resultToJudge()));
  }
  if (createMissing(database, reference, QStringLiteral("index"), QStringLiteral("ResultAutoSendsDue_Result")))
    changed << QStringLiteral("ResultAutoSendsDue_Result");
  for (const QString& trigger : {QStringLiteral("ResultAutoSendsDue_Added"), QStringLiteral("ResultAutoSendsDue_Finished"),
                                 QStringLiteral("ResultAutoSendsDue_Done"), QStringLiteral("ResultAutoSendsDue_Gone")})
    if (createMissing(database, reference, QStringLiteral("trigger"), trigger)) changed << trigger;
  const QString unsent = QStringLiteral("Results_Unsent");
  if (!schemaObjects(database, QStringLiteral("type = 'index' AND name = ?1 COLLATE NOCASE"), {unsent}).isEmpty()) {
    database.executeScript(QStringLiteral("DROP INDEX %1").arg(SqlQuote::name(unsent)));
    changed << QStringLiteral("%1 dropped").arg(unsent);
  }
  database.clearSchemaCache();
  return changed;
}

// A stored query as earlier builds stored it.
struct EarlierQuery {
  QString name;
  QString sql;  // its text with its blanks simplified
};

// Gives each stored query that still holds an earlier build's text this build's text from the schema
// script; a text a lab wrote itself is left alone. Answers the names of the queries replaced.
QStringList replaceEarlierQueries(Connection& database, const char* scriptText, const QList<EarlierQuery>& earlier) {
  QStringList replaced;
  const SqlScript script(QString::fromUtf8(scriptText));
  for (const EarlierQuery& query : earlier) {
    const auto current = std::find_if(script.storedQueries().begin(), script.storedQueries().end(),
                                      [&](const SqlScript::StoredQuery& stored) { return stored.name == query.name; });
    if (current == script.storedQueries().end()) continue;
    Statement stored(database.handle(), QStringLiteral("SELECT SqlText FROM StoredQueries WHERE Name = ?1"));
    stored.bindAll({query.name});
    if (!stored.step() || stored.value(0).toString().simplified() != query.sql) continue;
    Statement update(database.handle(), QStringLiteral("UPDATE StoredQueries SET SqlText = ?2 WHERE Name = ?1"));
    update.bindAll({query.name, current->sql});
    update.step();
    replaced << query.name;
  }
  return replaced;
}

// Step 9: the toolbar's clean-up looks for link rows left without their sample among the keys the engine
// notes, not through every link row stored. The note starts with the keys that such rows name now; the
// orphan queries an earlier build stored are replaced by this build's (a text a lab wrote is left alone).
QStringList addSampleLinksToCheck(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  struct Link {
    const char* table;
    const char* key;
    const char* query;
  };
  static const Link kLinks[] = {{"PatientSamples", "PS_SamplesID", "qryDeleteOrphanRecsPS"},
                                {"VerifierSamples", "VS_SamplesID", "qryDeleteOrphanRecsVS"},
                                {"ControlLevelSamples", "CLS_SamplesID", "qryDeleteOrphanRecsCLS"},
                                {"AdjustorSamples", "AS_SamplesID", "qryDeleteOrphanRecsAS"}};
  if (!database.tableInfo(QStringLiteral("Samples"))) return changed;
  for (const Link& link : kLinks)
    if (!database.tableInfo(QString::fromLatin1(link.table))) return changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("SampleLinksToCheck"))) {
    changed << QStringLiteral("SampleLinksToCheck");
    QStringList orphanKeys;
    for (const Link& link : kLinks)
      orphanKeys << QStringLiteral("SELECT %2 FROM %1 WHERE NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = %1.%2)")
                        .arg(QLatin1String(link.table), QLatin1String(link.key));
    database.executeScript(QStringLiteral("INSERT INTO SampleLinksToCheck (SLTC_SamplesID) %1")
                               .arg(orphanKeys.join(QStringLiteral(" UNION "))));
  }
  QStringList triggers{QStringLiteral("SampleLinksToCheck_SampleGone"), QStringLiteral("SampleLinksToCheck_SampleRekeyed")};
  for (const char* prefix : {"PS", "VS", "CLS", "AS"})
    for (const char* event : {"Added", "Moved"})
      triggers << QStringLiteral("SampleLinksToCheck_%1%2").arg(QLatin1String(prefix), QLatin1String(event));
  for (const QString& trigger : triggers)
    if (createMissing(database, reference, QStringLiteral("trigger"), trigger)) changed << trigger;

  // The text every earlier build stored for the orphan queries: a link row whose key names no sample.
  QList<EarlierQuery> earlier;
  for (const Link& link : kLinks)
    earlier.append({QString::fromLatin1(link.query),
                    QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = %1.%2)")
                        .arg(QLatin1String(link.table), QLatin1String(link.key))});
  changed << replaceEarlierQueries(database, sql::kMain, earlier);
  database.clearSchemaCache();
  return changed;
}

// Errors step 1: the stored queries of one severity follow the viewer's rule that detail rows (levels
// 11 to 13) show only in the detailed view. These queries are read whatever the level chosen, and the
// detailed view of all events has a query of its own, so they now leave the detail rows out, as the
// normal view of all events does.
QStringList detailRowsOnlyInTheDetailedView(Connection& database, Connection& /*reference*/, int /*startingVersion*/) {
  if (!database.tableInfo(QStringLiteral("StoredQueries"))) return {};
  QList<EarlierQuery> earlier;
  for (const auto& [name, levels] : {std::pair{"qryWarningsOnly", "1, 11"}, std::pair{"qryErrorsOnly", "2, 12"},
                                     std::pair{"qrySevereOnly", "3, 13"}})
    earlier.append({QString::fromLatin1(name),
                    QStringLiteral("SELECT * FROM ZEPErrors WHERE Number BETWEEN :StartNumber AND :EndNumber AND DateAndTime "
                                   "BETWEEN :StartDate AND :EndDate AND SeverityLevel IN (%1) ORDER BY DateAndTime, rowid")
                        .arg(QLatin1String(levels))});
  return replaceEarlierQueries(database, sql::kErrors, earlier);
}

// Step 10: the records of prints owed keep why a print during the run failed, so that the print made
// later says it came late for that and not for a stop (a column appended to each, empty in every row
// there was: an earlier build did not know).
QStringList addPrintFailures(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  for (const auto& [table, column] : {std::pair{QStringLiteral("SampleAutoPrintsDue"), QStringLiteral("SAPD_PrintFailure")},
                                      std::pair{QStringLiteral("AdjustmentAutoPrintsDue"), QStringLiteral("AAPD_PrintFailure")}}) {
    if (appendColumn(database, reference, table, column, QStringLiteral("TEXT COLLATE NOCASE")))
      changed << table + QLatin1Char('.') + column;
  }
  database.clearSchemaCache();
  return changed;
}

// Step 11: the record of a status message's records already stored, so that the message sent again
// does not store them twice. It starts empty: the message an earlier build left unacknowledged is
// handled whole, as that build would have.
QStringList addStoredStatusRecords(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("StoredStatusRecords")))
    changed << QStringLiteral("StoredStatusRecords");
  database.clearSchemaCache();
  return changed;
}

// Step 12: where the tubes stood after the latest status message, so that a host started anew takes
// up the tubes already loaded. It starts empty: an earlier build kept none, and its tubes are placed
// as that build's next start would have (recovery mode).
QStringList addStoredTubeModel(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("StoredTubeModel")))
    changed << QStringLiteral("StoredTubeModel");
  database.clearSchemaCache();
  return changed;
}

// Step 13: when the message the stored positions follow came, in UTC, so that a host started anew
// judges the time since it across a change of the local clock (a column appended, empty in the row
// there was: an earlier build did not know, and nothing is judged from it).
QStringList addStoredTubeModelTime(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (appendColumn(database, reference, QStringLiteral("StoredTubeModel"), QStringLiteral("STM_MessageTime"),
                   QStringLiteral("INTEGER")))
    changed << QStringLiteral("StoredTubeModel.STM_MessageTime");
  database.clearSchemaCache();
  return changed;
}

// Step 14: the record of the LIS configurations a lab chose, so that a lab's choice of no LIS is told
// from a folder that never had one. It starts empty: an earlier build kept no such record.
QStringList addLisChoices(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("LISChoices")))
    changed << QStringLiteral("LISChoices");
  database.clearSchemaCache();
  return changed;
}

// Step 15: the record of the automatic prints begun and not yet noted, so that a report a stop cut
// between its print and its note is looked for where it went before it is printed again. It starts
// empty: an earlier build left no such record.
QStringList addAutoPrintsBegun(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("AutoPrintsBegun")))
    changed << QStringLiteral("AutoPrintsBegun");
  if (createMissing(database, reference, QStringLiteral("index"), QStringLiteral("AutoPrintsBegun_Report")))
    changed << QStringLiteral("AutoPrintsBegun_Report");
  database.clearSchemaCache();
  return changed;
}

// Step 16: the number the printer queue gave a print begun, so that the next start asks the queue for
// that job rather than for a job of its name (a column appended, empty in every row there was: such a
// print is printed again, as one the queue never numbered).
QStringList addAutoPrintJobs(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (appendColumn(database, reference, QStringLiteral("AutoPrintsBegun"), QStringLiteral("APB_JobID"), QStringLiteral("INTEGER")))
    changed << QStringLiteral("AutoPrintsBegun.APB_JobID");
  database.clearSchemaCache();
  return changed;
}

// Step 17: the record of the finished patient samples still owed their ratio and follow-up step, so that
// a start does what a stop left undone. It starts empty: the samples an earlier build finished had that
// step from it as well as it could.
QStringList addSampleStepsDue(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (!database.tableInfo(QStringLiteral("Samples")) || !database.tableInfo(QStringLiteral("RatioResults"))) return changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("SampleStepsDue")))
    changed << QStringLiteral("SampleStepsDue");
  if (createMissing(database, reference, QStringLiteral("index"), QStringLiteral("SampleStepsDue_Sample")))
    changed << QStringLiteral("SampleStepsDue_Sample");
  for (const QString& trigger : {QStringLiteral("SampleStepsDue_Finished"), QStringLiteral("SampleStepsDue_Gone")})
    if (createMissing(database, reference, QStringLiteral("trigger"), trigger)) changed << trigger;
  database.clearSchemaCache();
  return changed;
}

// Makes an object that this build defines otherwise than the file does anew, as this build defines it;
// answers whether it did (not when the file lacks it or this build has no such object).
bool replaceChanged(Connection& database, Connection& reference, const QString& type, const QString& name) {
  const QString which = QStringLiteral("type = ?1 AND name = ?2 COLLATE NOCASE");
  const QList<SchemaObject> present = schemaObjects(database, which, {type, name});
  const QList<SchemaObject> wanted = schemaObjects(reference, which, {type, name});
  if (present.isEmpty() || wanted.isEmpty() || present.first().sql == wanted.first().sql) return false;
  database.executeScript(QStringLiteral("DROP %1 %2").arg(type.toUpper(), SqlQuote::name(present.first().name)));
  database.executeScript(wanted.first().sql);
  return true;
}

// Step 18: a result that finishes while the lab's LIS is switched off is not owed to automatic sending,
// so that a start after it is switched on sends only what was owed while it was on. The engine's record
// of the results still to judge takes a result only while the LIS is on. An earlier build put every
// finished result there, the LIS on or off; what the LIS was when each of them finished is told by the
// LIS choices the folder recorded (LISChoices, each switch with its moment in UTC): the latest choice
// made before the result finished, or, before the first one, what that first choice switched from. A
// folder that recorded no choice had its LIS as it is now all along. What finished while the LIS was off
// leaves the record (a lab that worked without its LIS does not have that work sent when it connects
// one); what finished while it was on stays for the next start with the LIS on. The step says both.
QStringList addLisOffNotOwed(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (!database.tableInfo(QStringLiteral("ResultAutoSendsDue")) || !database.tableInfo(QStringLiteral("VarenluxConfiguration")))
    return changed;
  for (const QString& trigger : {QStringLiteral("ResultAutoSendsDue_Added"), QStringLiteral("ResultAutoSendsDue_Finished")})
    if (replaceChanged(database, reference, QStringLiteral("trigger"), trigger)) changed << trigger;
  const auto count = [&](const QString& sql) {
    Statement query(database.handle(), sql);
    return query.step() ? query.value(0).toLongLong() : 0;
  };
  const bool choices = database.tableInfo(QStringLiteral("LISChoices")) &&
                       count(QStringLiteral("SELECT COUNT(*) FROM LISChoices")) > 0;
  const QString current = QStringLiteral("COALESCE((SELECT IC_LISMode FROM VarenluxConfiguration ORDER BY IC_ID LIMIT 1), 0)");
  // When each result finished (its analysis, else its making; local time as the results keep it), in UTC.
  const QString finished =
      QStringLiteral("julianday(COALESCE(NULLIF(r.Res_TimeAnalyzed, 0), r.Res_TimeCreated) + 2415018.5, 'utc')");
  const QString modeThen =
      choices ? QStringLiteral("COALESCE((SELECT c.LISChoice_Mode FROM LISChoices AS c WHERE julianday(c.LISChoice_MadeUTC) <= %1 "
                               "ORDER BY c.LISChoice_ID DESC LIMIT 1), (SELECT CASE WHEN c.LISChoice_Mode <> 0 THEN 0 ELSE 1 "
                               "END FROM LISChoices AS c ORDER BY c.LISChoice_ID LIMIT 1))")
                    .arg(finished)
              : current;
  const QString off = QStringLiteral("SELECT d.RASD_ID FROM ResultAutoSendsDue AS d JOIN Results AS r ON r.Res_ID = "
                                     "d.RASD_ResultsID WHERE COALESCE(%1, 0) = 0")
                          .arg(modeThen);
  const qlonglong dropped = count(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(off));
  if (dropped > 0) database.executeScript(QStringLiteral("DELETE FROM ResultAutoSendsDue WHERE RASD_ID IN (%1)").arg(off));
  const qlonglong kept = count(QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue"));
  if (!choices) {
    if (dropped > 0) changed << QStringLiteral("the LIS is off: %1 results taken off ResultAutoSendsDue").arg(dropped);
  } else if (dropped > 0 || kept > 0) {
    changed << QStringLiteral("by the LIS choices the folder recorded: %1 results that finished while the LIS was off taken "
                              "off ResultAutoSendsDue, %2 that finished while it was on kept for the next start with the LIS on")
                   .arg(dropped)
                   .arg(kept);
  }
  database.clearSchemaCache();
  return changed;
}

// Step 19: the record of the results whose message's last frame went out to the LIS and whose answer
// has not come, so that a stop in between is not followed by the same results sent again. It starts
// empty: an earlier build kept no such record.
QStringList addResultsSentUnanswered(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (!database.tableInfo(QStringLiteral("Results"))) return changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("ResultsSentUnanswered")))
    changed << QStringLiteral("ResultsSentUnanswered");
  if (createMissing(database, reference, QStringLiteral("index"), QStringLiteral("ResultsSentUnanswered_Result")))
    changed << QStringLiteral("ResultsSentUnanswered_Result");
  if (createMissing(database, reference, QStringLiteral("trigger"), QStringLiteral("ResultsSentUnanswered_Gone")))
    changed << QStringLiteral("ResultsSentUnanswered_Gone");
  database.clearSchemaCache();
  return changed;
}

// Step 20: the moments (UTC) beside the stamps of the kit adjustments and of the results' analyses,
// which summer time does not move, kept by the engine from now on. The rows there were get none: a
// local stamp in the hour that summer time's end repeats stands for two moments, and which one it was
// nobody can tell; those rows are judged by their local stamps, as before.
QStringList addStampMoments(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  const struct {
    const char* stamped;  // the table whose stamps get moments
    const char* table;
    const char* index;
    std::array<const char*, 3> triggers;
  } kinds[] = {{"AdjustmentHistories", "AdjustmentMoments", "AdjustmentMoments_Adjustment",
                {"AdjustmentMoments_Added", "AdjustmentMoments_Stamped", "AdjustmentMoments_Gone"}},
               {"Results", "ResultMoments", "ResultMoments_Result",
                {"ResultMoments_Added", "ResultMoments_Analyzed", "ResultMoments_Gone"}}};
  for (const auto& kind : kinds) {
    if (!database.tableInfo(QString::fromLatin1(kind.stamped))) continue;
    QList<std::pair<QString, const char*>> objects{{QStringLiteral("table"), kind.table}, {QStringLiteral("index"), kind.index}};
    for (const char* trigger : kind.triggers) objects.append({QStringLiteral("trigger"), trigger});
    for (const auto& [type, name] : objects)
      if (createMissing(database, reference, type, QString::fromLatin1(name))) changed << QString::fromLatin1(name);
  }
  database.clearSchemaCache();
  return changed;
}

// Step 21: the moments' side tables keyed by their owner's key (a look-up one seek, no sequence to
// write), their rows kept; the triggers that write them made anew from this build's schema.
QStringList keyMomentsByOwner(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  const struct {
    const char* table;
    const char* owner;    // the column that becomes the key
    const char* columns;  // every column kept, the owner's first
    std::array<const char*, 3> triggers;
  } kinds[] = {{"AdjustmentMoments", "AM_AdjustmentHistoriesID", "AM_AdjustmentHistoriesID, AM_CreatedUTC, AM_CalibratedUTC",
                {"AdjustmentMoments_Added", "AdjustmentMoments_Stamped", "AdjustmentMoments_Gone"}},
               {"ResultMoments", "RM_ResultsID", "RM_ResultsID, RM_AnalyzedUTC",
                {"ResultMoments_Added", "ResultMoments_Analyzed", "ResultMoments_Gone"}}};
  for (const auto& kind : kinds) {
    const QString table = QString::fromLatin1(kind.table);
    const auto info = database.tableInfo(table);
    if (!info) continue;
    const QList<SchemaObject> keyed = schemaObjects(
        database, QStringLiteral("type = 'table' AND name = ?1 AND sql LIKE ?2"),
        {table, QStringLiteral("%%%1 INTEGER PRIMARY KEY%%").arg(QString::fromLatin1(kind.owner))});
    if (!keyed.isEmpty()) continue;
    const QString earlier = table + QStringLiteral("_Earlier");
    for (const char* trigger : kind.triggers)
      database.executeScript(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QString::fromLatin1(trigger)));
    database.executeScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, earlier));
    database.clearSchemaCache();
    createMissing(database, reference, QStringLiteral("table"), table);
    // The newest row of an owner stands, as the triggers kept it.
    database.executeScript(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) SELECT %2 FROM %3 WHERE %4 > 0 ORDER BY rowid; "
                                          "DROP TABLE %3")
                               .arg(table, QString::fromLatin1(kind.columns), earlier, QString::fromLatin1(kind.owner)));
    database.clearSchemaCache();
    for (const char* trigger : kind.triggers)
      createMissing(database, reference, QStringLiteral("trigger"), QString::fromLatin1(trigger));
    changed << table;
  }
  database.clearSchemaCache();
  return changed;
}

// Step 22: the messages of the LIS kept before the answer to their last frame and not yet handled. It
// starts empty: an earlier build handled each message from memory.
QStringList addLisMessagesReceived(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  if (createMissing(database, reference, QStringLiteral("table"), QStringLiteral("LisMessagesReceived")))
    changed << QStringLiteral("LisMessagesReceived");
  database.clearSchemaCache();
  return changed;
}

// Step 23: the demo kits' curve parameters in the order their labels carry them, the order the dose
// calculation reads them in from now on (platform/compute/kitcurve.h). A demo kit row still holding the
// earlier build's numbers, every one of them, is turned; the FT4 and CORT kits also get curves that read
// their controls and samples across their range, and the FT4 adjustors the gold counts of that curve. A
// kit the lab entered from its labels is in that order already and not touched; nor is any row whose
// numbers differ from the earlier demo catalogue's in the least.
QStringList turnDemoKitCurves(Connection& database, Connection& /*reference*/, int /*startingVersion*/) {
  database.clearSchemaCache();
  if (!database.tableInfo(QStringLiteral("Kits")) || !database.tableInfo(QStringLiteral("Adjustors"))) return {};
  const struct {
    int kit, test, lot;
    std::array<double, 4> before, after;
  } kits[] = {
      {1, 1, 2401, {1200.0, 1.12, 18.5, 2400000.0}, {1200.0, 2400000.0, 18.5, 1.12}},
      {2, 2, 2402, {1800000.0, 1.05, 12.0, 25000.0}, {1800000.0, -1775000.0, -2.609, 1.05}},
      {3, 3, 2403, {900.0, 1.08, 45.0, 2600000.0}, {900.0, 2600000.0, 45.0, 1.08}},
      {4, 4, 2404, {800.0, 1.10, 15.0, 2200000.0}, {800.0, 2200000.0, 15.0, 1.10}},
      {5, 5, 2405, {1500000.0, 0.95, 250.0, 20000.0}, {260000.0, 0.02, 250.0, 1.0}},
      {6, 1, 2302, {1150.0, 1.10, 19.0, 2350000.0}, {1150.0, 2350000.0, 19.0, 1.10}},
  };
  // The FT4 adjustors: id, level, default count and gold count before and after.
  const struct {
    int id, level;
    double defaultBefore, goldBefore, defaultAfter, goldAfter;
  } ft4Adjustors[] = {{3, 1, 1150000.0, 1140000.0, 1150000.0, 1157081.0}, {4, 2, 98000.0, 97500.0, 240000.0, 238057.0}};
  QStringList turned;
  for (const auto& k : kits) {
    const int changed = database.Execute(
        QStringLiteral("UPDATE Kits SET Kits_P1 = ?, Kits_P2 = ?, Kits_P3 = ?, Kits_P4 = ? WHERE Kits_ID = ? AND "
                       "Kits_TestsID = ? AND Kits_LotNum = ? AND Kits_P1 = ? AND Kits_P2 = ? AND Kits_P3 = ? AND Kits_P4 = ?"),
        {k.after[0], k.after[1], k.after[2], k.after[3], k.kit, k.test, k.lot, k.before[0], k.before[1], k.before[2],
         k.before[3]});
    if (changed == 0) continue;
    turned << QStringLiteral("kit %1").arg(k.kit);
    if (k.kit != 2) continue;
    for (const auto& a : ft4Adjustors)
      if (database.Execute(QStringLiteral("UPDATE Adjustors SET Adj_DefaultCPS = ?, Adj_GoldCount = ? WHERE Adj_ID = ? AND "
                                          "Adj_KitsID = 2 AND Adj_Level = ? AND Adj_DefaultCPS = ? AND Adj_GoldCount = ?"),
                           {a.defaultAfter, a.goldAfter, a.id, a.level, a.defaultBefore, a.goldBefore}) > 0)
        turned << QStringLiteral("adjustor %1").arg(a.id);
  }
  return turned;
}

// Step 24: the record of the analyser's runs and the sample cups each loaded, empty (an earlier build kept
// none: a tray played again after a run interrupted before this step is taken as that build took it).
QStringList addAnalyserRuns(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  QStringList changed;
  for (const auto& [type, name] : {std::pair{"table", "AnalyserRuns"}, std::pair{"table", "RunCups"},
                                   std::pair{"index", "RunCups_RunCup"}, std::pair{"index", "RunCups_Sample"},
                                   std::pair{"trigger", "RunCups_SampleGone"}})
    if (createMissing(database, reference, QString::fromLatin1(type), QString::fromLatin1(name)))
      changed << QString::fromLatin1(name);
  database.clearSchemaCache();
  return changed;
}

// Step 25: the results judged with an adjustment, found by it and their analysis time through an index
// that holds those results alone: a result waiting for its adjustment is not in it, and its writes until
// then do not touch it. A file made before has that index over every result, or (upgraded from before
// the moments) none, and then each look-up read the results of a whole range of time.
QStringList indexJudgedResults(Connection& database, Connection& reference, int /*startingVersion*/) {
  database.clearSchemaCache();
  if (!database.tableInfo(QStringLiteral("Results"))) return {};
  const QString name = QStringLiteral("Results_AdjustmentAnalyzed");
  const QString byName = QStringLiteral("type = 'index' AND name = ?1 COLLATE NOCASE");
  const QList<SchemaObject> wanted = schemaObjects(reference, byName, {name});
  const QList<SchemaObject> present = schemaObjects(database, byName, {name});
  if (wanted.isEmpty() || (!present.isEmpty() && present.first().sql == wanted.first().sql)) return {};
  if (!present.isEmpty()) database.executeScript(QStringLiteral("DROP INDEX %1").arg(name));
  database.clearSchemaCache();
  createMissing(database, reference, QStringLiteral("index"), name);
  database.clearSchemaCache();
  return {name};
}

struct UpgradeStep {
  DatabaseKind kind;
  int version;  // the schema number the step brings a database to
  const char* what;
  // answers what it changed; startingVersion is the schema number the file had before this run
  QStringList (*apply)(Connection& database, Connection& reference, int startingVersion);
};

// In the order they are made. A step is never changed once released: a new change is a new step.
constexpr UpgradeStep kSteps[] = {
    {DatabaseKind::Main, 1, "a key of their own for the tables", &appendKeys},
    {DatabaseKind::Main, 2, "the QC comments", &addQCComments},
    {DatabaseKind::Main, 3, "the record of automatic prints", &addSampleAutoPrints},
    {DatabaseKind::Main, 4, "indexes for date ranges", &addRangeIndexes},
    {DatabaseKind::Main, 5, "catalogue keys never handed out again", &keysNeverReused},
    {DatabaseKind::Languages, 1, "error numbers never handed out again", &keysNeverReused},
    {DatabaseKind::Main, 6, "what a start catches up on", &addStartCatchUp},
    {DatabaseKind::Main, 7, "the record of adjustment prints owed", &addAdjustmentAutoPrints},
    {DatabaseKind::Main, 8, "the results automatic sending has still to judge", &addResultAutoSendsDue},
    {DatabaseKind::Main, 9, "the sample keys the clean-up looks at", &addSampleLinksToCheck},
    {DatabaseKind::Errors, 1, "detail rows only in the detailed view", &detailRowsOnlyInTheDetailedView},
    {DatabaseKind::Main, 10, "why an automatic print owed had failed", &addPrintFailures},
    {DatabaseKind::Main, 11, "the record of a status message's records stored", &addStoredStatusRecords},
    {DatabaseKind::Main, 12, "where the tubes stood after the latest status message", &addStoredTubeModel},
    {DatabaseKind::Main, 13, "when the message the stored tube positions follow came", &addStoredTubeModelTime},
    {DatabaseKind::Main, 14, "the record of the LIS configurations a lab chose", &addLisChoices},
    {DatabaseKind::Main, 15, "the record of automatic prints begun", &addAutoPrintsBegun},
    {DatabaseKind::Main, 16, "the printer queue's number of an automatic print begun", &addAutoPrintJobs},
    {DatabaseKind::Main, 17, "the record of what finished samples set off", &addSampleStepsDue},
    {DatabaseKind::Main, 18, "no automatic sending owed for what finishes while the LIS is off", &addLisOffNotOwed},
    {DatabaseKind::Main, 19, "the record of results sent to the LIS and not yet answered", &addResultsSentUnanswered},
    {DatabaseKind::Main, 20, "the moments (UTC) of the adjustments and analyses beside their stamps", &addStampMoments},
    {DatabaseKind::Main, 21, "the moments keyed by their adjustment's or result's key", &keyMomentsByOwner},
    {DatabaseKind::Main, 22, "the record of the LIS's messages kept and not yet handled", &addLisMessagesReceived},
    {DatabaseKind::Main, 23, "the demo kits' curve parameters in the order of their labels", &turnDemoKitCurves},
    {DatabaseKind::Main, 24, "the record of the analyser's runs and the sample cups each loaded", &addAnalyserRuns},
    {DatabaseKind::Main, 25, "the results judged with an adjustment indexed alone", &indexJudgedResults},
};

}  // namespace

int SchemaUpgrade::currentVersion(DatabaseKind kind) {
  int version = 0;
  for (const UpgradeStep& step : kSteps)
    if (step.kind == kind) version = std::max(version, step.version);
  return version;
}

int SchemaUpgrade::stepsAfter(DatabaseKind kind, int version) {
  return static_cast<int>(std::count_if(std::begin(kSteps), std::end(kSteps), [&](const UpgradeStep& step) {
    return step.kind == kind && step.version > version;
  }));
}

int SchemaUpgrade::versionOf(Connection& database) {
  Statement query(database.handle(), QStringLiteral("PRAGMA user_version"));
  return query.step() ? query.value(0).toInt() : 0;
}

QStringList SchemaUpgrade::run(DatabaseKind kind, Connection& database) {
  return platform::ErrorTrail(QStringLiteral("SchemaUpgrade")).plain("Run", [&] {
    QStringList done;
    const int current = currentVersion(kind);
    const int found = versionOf(database);
    if (found > current)
      throw platform::Error(SchemaTooNew, QString(),
                            QStringLiteral("the %1 %2 has schema version %3, made by a later build; this build knows "
                                           "versions up to %4 and does not use it")
                                .arg(DatabaseCreator::describe(kind), database.path())
                                .arg(found)
                                .arg(current));
    if (found == current) return done;
    const auto reference = referenceOf(kind);
    for (const UpgradeStep& step : kSteps) {
      if (step.kind != kind || step.version <= found) continue;
      QStringList changed;
      database.runAtomically([&] {
        changed = step.apply(database, *reference, found);
        database.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(step.version));
      });
      done << QStringLiteral("upgraded the %1 %2 to schema version %3: %4%5")
                  .arg(DatabaseCreator::describe(kind), database.path())
                  .arg(step.version)
                  .arg(QString::fromLatin1(step.what),
                       changed.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(changed.join(QStringLiteral(", "))));
    }
    return done;
  });
}

QStringList SchemaUpgrade::run(const DatabasePaths& paths) {
  QStringList done;
  for (const auto& [kind, path] : DatabaseCreator::each(paths)) {
    if (path.trimmed().isEmpty() || !QFileInfo::exists(path)) continue;
    const auto database = Connection::open(path);
    done << run(kind, *database);
  }
  return done;
}

}  // namespace schema
