#include "database/strongbox.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "database/datamembercatalogue.h"
#include "database/maindatabase.h"
#include "database/utility.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace strongbox {

using platform::VariantConvert;
using platform::db::Recordset;

namespace {

// Values bound the same way: Qt calls 5 and 5.0 equal, but the engine compares them with a text
// column as "5" and "5.0", so only values of one type and one value make the same Fetch.
bool sameBoundValues(const QVariantList& held, const QVariantList& asked) {
  if (held.size() != asked.size()) return false;
  for (qsizetype i = 0; i < held.size(); ++i)
    if (held[i].metaType() != asked[i].metaType() || held[i] != asked[i]) return false;
  return true;
}

}  // namespace

Strongbox::Strongbox() : m_connection(MainDatabase::connect()) {}

Strongbox::~Strongbox() {
  // A transaction left open would keep the database's write lock for as long as any bound record
  // still holds one of our recordsets; nothing of it was meant to be kept, so it is undone.
  try {
    while (m_connection && m_connection->transactionLevel() > 0) m_connection->RollbackTrans();
  } catch (...) {
  }
}

bool Strongbox::IsEOF(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_EOF", [&] { return recordsetOf(enDataMember)->IsEOF(); });
}

bool Strongbox::IsBOF(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_BOF", [&] { return recordsetOf(enDataMember)->IsBOF(); });
}

bool Strongbox::AddNew(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_AddNew", [&] {
    recordsetOf(enDataMember)->AddNew();
    return true;
  });
}

bool Strongbox::Update(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_Update", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    const int16_t sampleType = DataMemberCatalogue::sampleTypeOf(enDataMember);
    // Reading the first column fails without a current row. A new row may already hold its link
    // table's key (the engine gives it with the row's first value), so "not yet stored" is asked of
    // the recordset rather than read from that key.
    const QVariant firstColumn = recordset->value(0);
    if (sampleType != 0 && (VariantConvert::isNull(firstColumn) || recordset->editMode() == platform::db::EditMode::Add))
      CreateSampleRelationship(enDataMember, sampleType);
    // The zero-row move has the bindings hand in their changes and then stores the row.
    recordset->Move(0);
    return true;
  });
}

bool Strongbox::CancelUpdate(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_CancelUpdate", [&] {
    recordsetOf(enDataMember)->CancelUpdate();
    return true;
  });
}

bool Strongbox::Delete(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_Delete", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    if (DataMemberCatalogue::sampleTypeOf(enDataMember) == 0 || !recordset->hasCurrentRow() ||
        recordset->editMode() == platform::db::EditMode::Add) {
      recordset->Delete();  // the row of the member's own table alone
      return true;
    }
    // A sample-link row and its sample are one sample to the caller: the link row goes, and the sample
    // with it unless anything else still refers to it (a result, a ratio, a follow-up sample).
    const QVariant sampleId = recordset->value(QStringLiteral("Sam_ID"));
    m_connection->runAtomically([&] {
      recordset->Delete();
      m_connection->Execute(QStringLiteral(
                                "DELETE FROM Samples WHERE Sam_ID = ?1"
                                " AND NOT EXISTS (SELECT 1 FROM Results WHERE Res_SamplesID = ?1)"
                                " AND NOT EXISTS (SELECT 1 FROM RatioResults WHERE RR_SampleID = ?1)"
                                " AND NOT EXISTS (SELECT 1 FROM Samples AS FollowUp WHERE FollowUp.Sam_LinkToSampleID = ?1)"
                                " AND NOT EXISTS (SELECT 1 FROM PatientSamples WHERE PS_SamplesID = ?1)"
                                " AND NOT EXISTS (SELECT 1 FROM ControlLevelSamples WHERE CLS_SamplesID = ?1)"
                                " AND NOT EXISTS (SELECT 1 FROM AdjustorSamples WHERE AS_SamplesID = ?1)"
                                " AND NOT EXISTS (SELECT 1 FROM VerifierSamples WHERE VS_SamplesID = ?1)"),
                            {sampleId});
    });
    return true;
  });
}

bool Strongbox::MoveFirst(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_MoveFirst", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    if (recordset->IsBOF() && recordset->IsEOF()) return false;
    recordset->MoveFirst();
    return true;
  });
}

bool Strongbox::MovePrevious(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_MovePrevious", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    recordset->MovePrevious();
    return !recordset->IsBOF();
  });
}

bool Strongbox::MoveNext(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_MoveNext", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    recordset->MoveNext();
    return !recordset->IsEOF();
  });
}

bool Strongbox::MoveLast(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_MoveLast", [&] {
    recordsetOf(enDataMember)->MoveLast();
    return true;
  });
}

bool Strongbox::Find(const QString& sWhere, enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_Find", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    if (recordset->IsBOF() && recordset->IsEOF()) return false;
    // From the first row; the bindings are filled once, with the row found (or none at the end).
    return recordset->FindFirst(sWhere);
  });
}

bool Strongbox::Fetch(const QString& sWhere, enumDataMembers enDataMember) { return Fetch(sWhere, {}, enDataMember); }

bool Strongbox::Fetch(const QString& sWhere, const QVariantList& values, enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_Fetch", [&] {
    const auto definition = DataMemberCatalogue::find(enDataMember);
    const QString sql = definition ? memberSql(enDataMember, definition->sqlText, sWhere) : QString();
    // Taken before anything is read, and asked of the engine: a Fetch sees every commit made before it,
    // another program's included, and a commit after this point makes the rows count as changed.
    const platform::db::ChangeStamp before = m_connection->freshChangeStamp();
    // A move that fails still tells the bindings their member changed.
    const auto movingOrTelling = [&](const auto& moves) {
      try {
        moves();
      } catch (...) {
        notifyDataMemberChanged(ConvertEnumToString(enDataMember));
        throw;
      }
    };
    if (definition && holdsFetchedRows(enDataMember, sWhere, sql, values, before)) {
      const RecordsetPtr recordset = m_fetched.value(enDataMember).recordset;
      // Bindings drop what they had not handed in and show the first row, as for a new recordset: the
      // move to it fills them.
      DataMemberMoving(ConvertEnumToString(enDataMember), *recordset);
      if (recordset->RecordCount() == 0) return false;  // found nothing, and nothing changed since
      // A row changed meanwhile is read again here, a deleted one skipped.
      movingOrTelling([&] { recordset->MoveFirst(); });
      return !recordset->IsEOF();
    }
    const RecordsetPtr recordset = BuildRS(enDataMember, sWhere, values, &sql);
    m_fetched.insert(enDataMember, {recordset, sWhere, sql, values, before, isKeyLookup(enDataMember, sWhere, values)});
    // The new recordset moves to its last row and back before the bindings take it up, so that they
    // are filled once, with the first row, instead of once per move.
    const bool found = !(recordset->IsBOF() && recordset->IsEOF());
    if (found) movingOrTelling([&] {
        recordset->MoveLast();
        recordset->MoveFirst();
      });
    notifyDataMemberChanged(ConvertEnumToString(enDataMember));
    return found;
  });
}

bool Strongbox::holdsFetchedRows(enumDataMembers enDataMember, const QString& sWhere, const QString& sql,
                                 const QVariantList& values, const platform::db::ChangeStamp& now) {
  const auto it = m_fetched.find(enDataMember);
  if (it == m_fetched.end()) return false;
  const RecordsetPtr& recordset = it->recordset;
  if (!recordset->isOpen() || recordset->editMode() != platform::db::EditMode::None) return false;
  // A key names one row: a keyset recordset that holds that row alone answers as a new one would, as
  // it reads the row again on arrival when it changed (and finds it gone when it was deleted).
  const bool holdsOneRow = recordset->cursorType() == platform::db::CursorType::Keyset && recordset->RecordCount() == 1;
  if (it->sql == sql && sameBoundValues(it->values, values)) {
    // The data layer says whether anything was written since, here or by another connection.
    return now == it->stamp || (it->keyLookup && holdsOneRow);
  }
  // The one row held under another filter is the row a key look-up asks for.
  if (!holdsOneRow || !recordset->hasCurrentRow() || !isKeyLookup(enDataMember, sWhere, values)) return false;
  if (recordset->value(m_ownKeys.value(enDataMember)) != values.front()) return false;
  *it = {recordset, sWhere, sql, values, it->stamp, true};
  return true;
}

bool Strongbox::isKeyLookup(enumDataMembers enDataMember, const QString& sWhere, const QVariantList& values) {
  if (values.size() != 1) return false;
  auto key = m_ownKeys.constFind(enDataMember);
  if (key == m_ownKeys.constEnd()) {
    // Only a member of one whole table ("SELECT * FROM Results") shows nothing but that table's row.
    static const QRegularExpression oneTable(QStringLiteral("^SELECT \\* FROM (\\w+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString column;
    if (const auto definition = DataMemberCatalogue::find(enDataMember)) {
      const auto match = oneTable.match(QString::fromLatin1(definition->sqlText));
      if (match.hasMatch())
        if (const auto table = m_connection->tableInfo(match.captured(1))) column = table->rowidAlias;
    }
    key = m_ownKeys.insert(enDataMember, column);
  }
  if (key->isEmpty()) return false;
  // "<key> = ?", blanks allowed around its parts (asked on every Fetch: read without a pattern).
  QStringView rest = QStringView(sWhere).trimmed();
  if (!rest.startsWith(*key, Qt::CaseInsensitive)) return false;
  rest = rest.mid(key->size()).trimmed();
  if (!rest.startsWith(QLatin1Char('='))) return false;
  return rest.mid(1).trimmed() == QLatin1String("?");
}

void Strongbox::DestroyDataMember(enumDataMembers enDataMember) {
  m_trail.run("IStrongbox_DestroyDataMember", platform::ErrorTrail::Step::Described, [&] {
    m_fetched.remove(enDataMember);
    m_collectionRS.Remove(ConvertEnumToString(enDataMember));
  });
}

QStringList Strongbox::CreateDataMember(enumDataMembers enDataMember, const QString& sWhere) {
  return m_trail.database("IStrongbox_CreateDataMember", [&] { return FieldNames(BuildRS(enDataMember, sWhere)); });
}

bool Strongbox::Requery(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_Requery", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    const auto fetched = m_fetched.constFind(enDataMember);
    if (fetched != m_fetched.constEnd() && fetched->recordset == recordset && recordset->source() != fetched->sql) {
      // The member answers a key look-up with the row it held under its earlier filter: what is run
      // again is the look-up.
      const FetchedRows lookup = *fetched;
      const platform::db::ChangeStamp before = m_connection->freshChangeStamp();
      m_fetched.insert(enDataMember, {BuildRS(enDataMember, lookup.where, lookup.values), lookup.where, lookup.sql,
                                      lookup.values, before, true});
    } else {
      recordset->Requery();
    }
    notifyDataMemberChanged(ConvertEnumToString(enDataMember));
    return true;
  });
}

int32_t Strongbox::BeginTrans() {
  return m_trail.database("IStrongbox_BeginTrans", [&] { return static_cast<int32_t>(m_connection->BeginTrans()); });
}

bool Strongbox::CommitTrans() {
  return m_trail.database("IStrongbox_CommitTrans", [&] {
    m_connection->CommitTrans();
    return true;
  });
}

bool Strongbox::RollbackTrans() {
  return m_trail.database("IStrongbox_RollbackTrans", [&] {
    m_connection->RollbackTrans();
    return true;
  });
}

void Strongbox::RefreshCache() {
  // Every statement of this engine reads what other connections have committed, and recordsets
  // re-read a row when the database changed since it was read. Between moves the data layer may keep
  // its answer to "did anything change" for a moment; asking now makes the next moves see every commit
  // made before this call, another program's included.
  m_trail.database("IStrongbox_RefreshCache", [&] { m_connection->freshChangeStamp(); });
}

std::shared_ptr<platform::db::Connection> Strongbox::GetDBConnection() {
  return m_trail.database("IStrongbox_GetDBConnection", [&] { return m_connection; });
}

std::shared_ptr<platform::db::Connection> Strongbox::IStrongbox_GetDBConnection() { return GetDBConnection(); }

std::shared_ptr<Recordset> Strongbox::Class_GetDataMember(const QString& dataMember) {
  return m_trail.plain("Class_GetDataMember", [&]() -> RecordsetPtr {
    if (dataMember.isEmpty()) return nullptr;
    // Bindings ask by key name on every row they are given: only text that can be a number is read as one.
    if (!startsLikeNumber(dataMember)) return m_collectionRS.Item(dataMember);
    QString key = dataMember;
    if (const auto number = VariantConvert::parseNumber(dataMember))
      key = ConvertEnumToString(static_cast<enumDataMembers>(VariantConvert::roundToLong(*number)));
    return m_collectionRS.Item(key);
  });
}

QString Strongbox::memberSql(enumDataMembers enDataMember, const char* sqlText, const QString& sWhere) {
  // Callers bind their values, so a member is fetched with a few filter texts over and over: each is
  // joined once. Filters with values written into them come and go, and are forgotten in a while.
  constexpr qsizetype kFiltersKept = 64;
  auto text = m_memberTexts.find(enDataMember);
  if (text == m_memberTexts.end()) {
    const QString query = QString::fromLatin1(sqlText);
    text = m_memberTexts.insert(enDataMember, {query, DataMemberCatalogue::hasWhere(query), {}});
  }
  auto joined = text->joined.constFind(sWhere);
  if (joined != text->joined.constEnd()) return *joined;
  if (text->joined.size() >= kFiltersKept) text->joined.clear();
  return *text->joined.insert(sWhere, DataMemberCatalogue::joinFilter(text->sql, text->hasWhere, sWhere));
}

Strongbox::RecordsetPtr Strongbox::BuildRS(enumDataMembers enDataMember, const QString& sWhere,
                                           const QVariantList& values, const QString* sql) {
  return m_trail.database("BuildRS", [&] {
    const auto definition = DataMemberCatalogue::find(enDataMember);
    if (!definition) throw platform::Error::runtime(platform::RuntimeError::ItemNotFound, Utility::librarySource());
    auto recordset = std::make_shared<Recordset>(m_connection);
    recordset->Open(sql ? *sql : memberSql(enDataMember, definition->sqlText, sWhere),
                    static_cast<platform::db::CursorType>(definition->cursorType),
                    static_cast<platform::db::LockType>(definition->lockType), values);
    // The member's recordset is replaced: what an earlier Fetch opened no longer answers for it.
    m_fetched.remove(enDataMember);
    AddRSToCollection(recordset, Utility::GetDataMemberName(enDataMember));
    return recordset;
  });
}

void Strongbox::CreateSampleRelationship(enumDataMembers enDataMember, int16_t sampleType) {
  m_trail.database("CreateSampleRelationship", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    recordset->setValue(QStringLiteral("Sam_Type"), QVariant::fromValue<int16_t>(sampleType));
    // The sample part has a value now, so the engine has given the new sample its key.
    const int32_t sampleId = VariantConvert::toLong(recordset->value(QStringLiteral("Sam_ID")));
    recordset->setValue(1, sampleId);
  });
}

void Strongbox::AddRSToCollection(const RecordsetPtr& recordset, const QString& key) {
  m_trail.plain("AddRSToCollection", [&] { m_collectionRS.Add(recordset, key); });
}

QStringList Strongbox::FieldNames(const RecordsetPtr& recordset) {
  return m_trail.plain("FieldNames", [&] { return recordset->fieldNames(); });
}

QString Strongbox::ConvertEnumToString(enumDataMembers enDataMember) {
  return m_trail.plain("ConvertEnumToString", [&] { return Utility::GetDataMemberName(enDataMember); });
}

Strongbox::RecordsetPtr Strongbox::recordsetOf(enumDataMembers enDataMember) {
  return m_collectionRS.Item(ConvertEnumToString(enDataMember));
}

void Strongbox::notifyDataMemberChanged(const QString& key) { DataMemberChanged(key); }

std::shared_ptr<Recordset> Strongbox::GetDataMember(const QString& dataMember) { return Class_GetDataMember(dataMember); }

QString Strongbox::memberKey(const QString& dataMember) const { return keyNameOf(dataMember); }

const QString& Strongbox::keyNameOf(const QString& dataMember) const {
  // Bindings name their members with a few fixed texts: each is resolved once.
  auto it = m_keyNames.constFind(dataMember);
  if (it == m_keyNames.constEnd()) it = m_keyNames.insert(dataMember, parseKeyName(dataMember));
  return *it;
}

bool Strongbox::startsLikeNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  return !trimmed.isEmpty() && (trimmed[0].isDigit() || trimmed[0] == QLatin1Char('-') ||
                                trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('.'));
}

QString Strongbox::parseKeyName(const QString& dataMember) {
  // A key name starts with a letter: only text that starts like a number is read as one.
  if (!startsLikeNumber(dataMember)) return dataMember;
  const auto number = VariantConvert::parseNumber(dataMember);
  // Only a whole number in the members' range can name one ("1e10" is a number, but of no member).
  if (!number || !(*number >= 0 && *number <= std::numeric_limits<int32_t>::max()) || *number != std::trunc(*number))
    return dataMember;
  const auto definition = DataMemberCatalogue::find(static_cast<int32_t>(*number));
  return definition ? QString::fromLatin1(definition->keyName) : dataMember;
}

}  // namespace strongbox
