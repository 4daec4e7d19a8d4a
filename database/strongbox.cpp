#include "database/strongbox.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "database/datamembercatalogue.h"
#include "database/maindatabase.h"
#include "database/utility.h"
#include "platform/core/textidentity.h"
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

Strongbox::Strongbox() : m_connection(MainDatabase::connect()) {
  int32_t highest = 0;
  for (const DataMemberDefinition& definition : DataMemberCatalogue::all()) highest = std::max<int32_t>(highest, definition.member);
  m_members.resize(static_cast<size_t>(highest) + 1);
}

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
    JoinedText* text = definition ? &memberSql(enDataMember, definition->sqlText, sWhere) : nullptr;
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
    if (text && holdsFetchedRows(enDataMember, sWhere, *text, values, before)) {
      const RecordsetPtr recordset = memberOf(enDataMember).fetched->recordset;
      // Bindings drop what they had not handed in and show the first row, as for a new recordset: the
      // move to it fills them.
      DataMemberMoving(ConvertEnumToString(enDataMember), *recordset);
      if (recordset->RecordCount() == 0) return false;  // found nothing, and nothing changed since
      // A row changed meanwhile is read again here, a deleted one skipped.
      movingOrTelling([&] { recordset->MoveFirst(); });
      return !recordset->IsEOF();
    }
    const RecordsetPtr recordset = BuildRS(enDataMember, sWhere, values, text ? &text->sql : nullptr);
    // BuildRS raised for a member without a definition: `text` is there.
    const bool keyLookup = isKeyLookup(enDataMember, sWhere, *text, values);
    memberOf(enDataMember).fetched = FetchedRows{recordset, sWhere, text->sql, values, before, keyLookup};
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

bool Strongbox::holdsFetchedRows(enumDataMembers enDataMember, const QString& sWhere, JoinedText& text,
                                 const QVariantList& values, const platform::db::ChangeStamp& now) {
  Member& member = memberOf(enDataMember);
  if (!member.fetched) return false;
  FetchedRows& fetched = *member.fetched;
  const RecordsetPtr& recordset = fetched.recordset;
  if (!recordset->isOpen() || recordset->editMode() != platform::db::EditMode::None) return false;
  // A key names one row: a keyset recordset that holds that row alone answers as a new one would, as
  // it reads the row again on arrival when it changed (and finds it gone when it was deleted).
  const bool holdsOneRow = recordset->cursorType() == platform::db::CursorType::Keyset && recordset->RecordCount() == 1;
  if (fetched.sql == text.sql && sameBoundValues(fetched.values, values)) {
    // The data layer says whether anything was written since, here or by another connection.
    return now == fetched.stamp || (fetched.keyLookup && holdsOneRow);
  }
  // The one row held under another filter is the row a key look-up asks for.
  if (!holdsOneRow || !recordset->hasCurrentRow() || !isKeyLookup(enDataMember, sWhere, text, values)) return false;
  if (ownKeyValue(member, *recordset) != values.front()) return false;
  fetched = {recordset, sWhere, text.sql, values, fetched.stamp, true};
  return true;
}

QVariant Strongbox::ownKeyValue(Member& member, const Recordset& recordset) {
  // Recordsets of one layout have the key at one position: looked up by name once per layout.
  std::shared_ptr<const void> layout = recordset.columnLayout();
  if (member.keyLayout != layout) {
    member.keyColumn = recordset.fieldIndex(*member.ownKey);
    member.keyLayout = std::move(layout);
  }
  // A key column that is not there is refused by name.
  return member.keyColumn < 0 ? recordset.value(*member.ownKey) : recordset.value(member.keyColumn);
}

bool Strongbox::isKeyLookup(enumDataMembers enDataMember, const QString& sWhere, JoinedText& text,
                            const QVariantList& values) {
  if (values.size() != 1) return false;
  if (text.ownKeyFilter) return *text.ownKeyFilter;
  Member& member = memberOf(enDataMember);
  if (!member.ownKey) {
    // Only a member of one whole table ("SELECT * FROM Results") shows nothing but that table's row.
    static const QRegularExpression oneTable(QStringLiteral("^SELECT \\* FROM (\\w+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString column;
    const auto match = oneTable.match(member.sql);
    if (match.hasMatch())
      if (const auto table = m_connection->tableInfo(match.captured(1))) column = table->rowidAlias;
    member.ownKey = column;
  }
  const QString& key = *member.ownKey;
  // "<key> = ?", blanks allowed around its parts; read once per filter joined to the member.
  const auto reads = [&] {
    if (key.isEmpty()) return false;
    QStringView rest = QStringView(sWhere).trimmed();
    if (!rest.startsWith(key, Qt::CaseInsensitive)) return false;
    rest = rest.mid(key.size()).trimmed();
    if (!rest.startsWith(QLatin1Char('='))) return false;
    return rest.mid(1).trimmed() == QLatin1String("?");
  };
  text.ownKeyFilter = reads();
  return *text.ownKeyFilter;
}

void Strongbox::DestroyDataMember(enumDataMembers enDataMember) {
  m_trail.run("IStrongbox_DestroyDataMember", platform::ErrorTrail::Step::Described, [&] {
    m_collectionRS.Remove(ConvertEnumToString(enDataMember));
    Member& member = memberOf(enDataMember);
    member.open.reset();
    member.fetched.reset();
  });
}

QStringList Strongbox::CreateDataMember(enumDataMembers enDataMember, const QString& sWhere) {
  return m_trail.database("IStrongbox_CreateDataMember", [&] { return FieldNames(BuildRS(enDataMember, sWhere)); });
}

bool Strongbox::Requery(enumDataMembers enDataMember) {
  return m_trail.database("IStrongbox_Requery", [&] {
    const RecordsetPtr recordset = recordsetOf(enDataMember);
    std::optional<FetchedRows>& fetched = memberOf(enDataMember).fetched;
    if (fetched && fetched->recordset == recordset && recordset->source() != fetched->sql.text) {
      // The member answers a key look-up with the row it held under its earlier filter: what is run
      // again is the look-up.
      const FetchedRows lookup = *fetched;
      const platform::db::ChangeStamp before = m_connection->freshChangeStamp();
      const RecordsetPtr reopened = BuildRS(enDataMember, lookup.where, lookup.values, &lookup.sql);
      fetched = FetchedRows{reopened, lookup.where, lookup.sql, lookup.values, before, true};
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
    // Bindings ask on every row they are given: an open member's recordset is handed out without a
    // key look-up; a member that is not open, or a text naming none, is refused by the look-up.
    const int32_t named = memberNamed(dataMember);
    if (named >= 0 && m_members[static_cast<size_t>(named)] && m_members[static_cast<size_t>(named)]->open)
      return m_members[static_cast<size_t>(named)]->open;
    // Only text that can be a number is read as one.
    if (!startsLikeNumber(dataMember)) return m_collectionRS.Item(dataMember);
    QString key = dataMember;
    if (const auto number = VariantConvert::parseNumber(dataMember))
      key = ConvertEnumToString(static_cast<enumDataMembers>(VariantConvert::roundToLong(*number)));
    return m_collectionRS.Item(key);
  });
}

int32_t Strongbox::memberNamed(const QString& dataMember) {
  // Each binding asks with its own text, over and over: found by the identity of that text, and
  // otherwise worked out as the collection and the number rule would.
  constexpr size_t kNamesKept = 64;
  for (const auto& [text, member] : m_namesAsked)
    if (platform::isSameTextObject(text, dataMember)) return member;
  int32_t member = -1;
  if (startsLikeNumber(dataMember)) {
    if (const auto number = VariantConvert::parseNumber(dataMember)) {
      const int32_t rounded = VariantConvert::roundToLong(*number);
      if (DataMemberCatalogue::find(rounded)) member = rounded;
    }
  } else {
    for (const DataMemberDefinition& definition : DataMemberCatalogue::all())
      if (dataMember.compare(QLatin1String(definition.keyName), Qt::CaseInsensitive) == 0) member = definition.member;
  }
  if (m_namesAsked.size() >= kNamesKept) m_namesAsked.clear();
  m_namesAsked.emplace_back(dataMember, member);
  return member;
}

Strongbox::Member& Strongbox::memberOf(enumDataMembers enDataMember) {
  // Only numbers of the catalogue come here (their definition or key name was found first).
  std::unique_ptr<Member>& member = m_members[static_cast<size_t>(enDataMember)];
  if (!member) member = std::make_unique<Member>();
  return *member;
}

Strongbox::JoinedText& Strongbox::memberSql(enumDataMembers enDataMember, const char* sqlText, const QString& sWhere) {
  // Each filter is joined once, and its text hashed once for the statement caches below. Filters with
  // values written into them come and go, and are forgotten in a while.
  constexpr size_t kFiltersKept = 64;
  constexpr size_t kRecentFilters = 8;
  Member& member = memberOf(enDataMember);
  for (auto* recent : member.recent)
    if (platform::isSameTextObject(recent->first, sWhere)) return recent->second;
  if (member.sql.isNull()) {
    member.sql = QString::fromLatin1(sqlText);
    member.hasWhere = DataMemberCatalogue::hasWhere(member.sql);
  }
  auto joined = member.joined.find(sWhere);
  if (joined == member.joined.end()) {
    if (member.joined.size() >= kFiltersKept) {
      member.recent.clear();
      member.joined.clear();
    }
    joined = member.joined
                 .emplace(sWhere, JoinedText{platform::db::HashedText(
                                                 DataMemberCatalogue::joinFilter(member.sql, member.hasWhere, sWhere)),
                                             std::nullopt})
                 .first;
  }
  if (member.recent.size() >= kRecentFilters) member.recent.erase(member.recent.begin());
  member.recent.push_back(&*joined);
  return joined->second;
}

Strongbox::RecordsetPtr Strongbox::BuildRS(enumDataMembers enDataMember, const QString& sWhere,
                                           const QVariantList& values, const platform::db::HashedText* sql) {
  return m_trail.database("BuildRS", [&] {
    const auto definition = DataMemberCatalogue::find(enDataMember);
    if (!definition) throw platform::Error::runtime(platform::RuntimeError::ItemNotFound, Utility::librarySource());
    auto recordset = std::make_shared<Recordset>(m_connection);
    recordset->Open(sql ? *sql : memberSql(enDataMember, definition->sqlText, sWhere).sql,
                    static_cast<platform::db::CursorType>(definition->cursorType),
                    static_cast<platform::db::LockType>(definition->lockType), values);
    // The member's recordset is replaced: what an earlier Fetch opened no longer answers for it.
    Member& member = memberOf(enDataMember);
    member.fetched.reset();
    AddRSToCollection(recordset, Utility::GetDataMemberName(enDataMember));
    member.open = recordset;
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

const QString& Strongbox::ConvertEnumToString(enumDataMembers enDataMember) {
  return m_trail.plain("ConvertEnumToString",
                       [&]() -> const QString& { return Utility::GetDataMemberName(enDataMember); });
}

Strongbox::RecordsetPtr Strongbox::recordsetOf(enumDataMembers enDataMember) {
  // Every move asks: the member's own copy of the collection's entry answers without a key look-up;
  // a member that is not open (or no member) is refused by the look-up as ever.
  const auto number = static_cast<size_t>(enDataMember);
  if (number < m_members.size() && m_members[number] && m_members[number]->open) return m_members[number]->open;
  return m_collectionRS.Item(ConvertEnumToString(enDataMember));
}

void Strongbox::notifyDataMemberChanged(const QString& key) { DataMemberChanged(key); }

std::shared_ptr<Recordset> Strongbox::GetDataMember(const QString& dataMember) { return Class_GetDataMember(dataMember); }

QString Strongbox::memberKey(const QString& dataMember) const {
  // Bindings ask on every change of their member, nearly always by key name: only text that can be a
  // number is looked up, and each such text is resolved once.
  if (!startsLikeNumber(dataMember)) return dataMember;
  auto it = m_keyNames.constFind(dataMember);
  if (it == m_keyNames.constEnd()) it = m_keyNames.insert(dataMember, parseKeyName(dataMember));
  return *it;
}

bool Strongbox::startsLikeNumber(const QString& text) {
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
  }
  return false;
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
