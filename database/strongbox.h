#pragma once
// The one implementation of IStrongbox. It owns one connection to the main database for its whole
// life and keeps the recordset of each open data member under the member's key name. It is also the
// data source of bound records: a binding receives the very recordset that IStrongbox moves through.
#include <QHash>
#include <memory>

#include "database/collectionrs.h"
#include "database/istrongbox.h"
#include "platform/core/errortrail.h"
#include "platform/db/connection.h"

namespace platform::db {
class Recordset;
}

namespace strongbox {

class Strongbox : public IStrongbox {
 public:
  // Opens the main database named by the settings store; a failure leaves no object.
  Strongbox();
  ~Strongbox() override;
  Strongbox(const Strongbox&) = delete;
  Strongbox& operator=(const Strongbox&) = delete;

  bool IsEOF(enumDataMembers enDataMember) override;
  bool IsBOF(enumDataMembers enDataMember) override;
  bool AddNew(enumDataMembers enDataMember) override;
  bool Update(enumDataMembers enDataMember) override;
  bool CancelUpdate(enumDataMembers enDataMember) override;
  bool Delete(enumDataMembers enDataMember) override;
  bool MoveFirst(enumDataMembers enDataMember) override;
  bool MovePrevious(enumDataMembers enDataMember) override;
  bool MoveNext(enumDataMembers enDataMember) override;
  bool MoveLast(enumDataMembers enDataMember) override;
  bool Find(const QString& sWhere, enumDataMembers enDataMember) override;
  bool Fetch(const QString& sWhere, enumDataMembers enDataMember) override;
  bool Fetch(const QString& sWhere, const QVariantList& values, enumDataMembers enDataMember) override;
  void DestroyDataMember(enumDataMembers enDataMember) override;
  QStringList CreateDataMember(enumDataMembers enDataMember, const QString& sWhere) override;
  bool Requery(enumDataMembers enDataMember) override;
  int32_t BeginTrans() override;
  bool CommitTrans() override;
  bool RollbackTrans() override;
  void RefreshCache() override;
  std::shared_ptr<platform::db::Connection> GetDBConnection() override;

  // The class's own interface carries the connection too.
  std::shared_ptr<platform::db::Connection> IStrongbox_GetDBConnection();

  // Data-source role: the recordset kept under a key name, or under a member number written as
  // text; nothing for an empty name.
  std::shared_ptr<platform::db::Recordset> Class_GetDataMember(const QString& dataMember);
  std::shared_ptr<platform::db::Recordset> GetDataMember(const QString& dataMember) override;
  // A member number written as text names the member of its key name.
  QString memberKey(const QString& dataMember) const override;

 private:
  using RecordsetPtr = std::shared_ptr<platform::db::Recordset>;

  // What the last Fetch of a member opened, to tell whether the same Fetch again would find the same.
  struct FetchedRows {
    RecordsetPtr recordset;
    QString where;
    QString sql;
    QVariantList values;
    platform::db::ChangeStamp stamp;
    bool keyLookup = false;  // the filter is "<own key> = ?" on a member of one table
  };

  // `sql`: the member's query with the filter joined, when the caller made it already.
  RecordsetPtr BuildRS(enumDataMembers enDataMember, const QString& sWhere, const QVariantList& values = {},
                       const QString* sql = nullptr);
  // The member's query (made into text once per member) with the filter joined to it.
  QString memberSql(enumDataMembers enDataMember, const char* sqlText, const QString& sWhere);
  bool holdsFetchedRows(enumDataMembers enDataMember, const QString& sWhere, const QString& sql,
                        const QVariantList& values, const platform::db::ChangeStamp& now);
  bool isKeyLookup(enumDataMembers enDataMember, const QString& sWhere, const QVariantList& values);
  void CreateSampleRelationship(enumDataMembers enDataMember, int16_t sampleType);
  void AddRSToCollection(const RecordsetPtr& recordset, const QString& key);
  QStringList FieldNames(const RecordsetPtr& recordset);
  QString ConvertEnumToString(enumDataMembers enDataMember);
  // The open member's recordset: its key name, then the collection's item.
  RecordsetPtr recordsetOf(enumDataMembers enDataMember);
  // Bindings attached to the key take up the member's current recordset.
  void notifyDataMemberChanged(const QString& key);
  static QString parseKeyName(const QString& dataMember);
  // Text that may be a number: its first character (after blanks) is a digit, a sign or a point.
  static bool startsLikeNumber(const QString& text);
  const QString& keyNameOf(const QString& dataMember) const;

  platform::ErrorTrail m_trail{QStringLiteral("Strongbox")};
  QHash<int32_t, FetchedRows> m_fetched;
  struct MemberText {
    QString sql;
    bool hasWhere = false;
    QHash<QString, QString> joined;  // filter -> the query with it joined
  };
  QHash<int32_t, MemberText> m_memberTexts;  // per member: its query
  QHash<int32_t, QString> m_ownKeys;           // per single-table member: its key column (empty: none)
  mutable QHash<QString, QString> m_keyNames;  // a member name as bindings write it -> its key name
  std::shared_ptr<platform::db::Connection> m_connection;
  CollectionRS m_collectionRS;
};

}  // namespace strongbox
