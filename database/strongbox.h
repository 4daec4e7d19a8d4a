#pragma once
// The one implementation of IStrongbox. It owns one connection to the main database for its whole
// life and keeps the recordset of each open data member under the member's key name. It is also the
// data source of bound records: a binding receives the very recordset that IStrongbox moves through.
#include <QHash>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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
    platform::db::HashedText sql;
    QVariantList values;
    platform::db::ChangeStamp stamp;
    bool keyLookup = false;  // the filter is "<own key> = ?" on a member of one table
  };
  // A filter joined to a member's query.
  struct JoinedText {
    platform::db::HashedText sql;
    std::optional<bool> ownKeyFilter;  // the filter reads "<own key> = ?" (worked out when first asked)
  };
  // What is kept per member between calls: its query, the filters joined to it, what Fetch opened.
  struct Member {
    QString sql;  // null until the member is first fetched or created
    bool hasWhere = false;
    std::optional<QString> ownKey;  // a single-table member's key column (empty: none)
    // Callers bind their values, so a member is fetched with a few filter texts over and over.
    std::unordered_map<QString, JoinedText> joined;
    // The filters asked lately, found by the identity of their text: callers pass the same fixed texts.
    std::vector<std::unordered_map<QString, JoinedText>::value_type*> recent;
    // The recordset the collection holds under the member's key (null: not open), found by number.
    RecordsetPtr open;
    std::optional<FetchedRows> fetched;
    // Where the own key stands in recordsets of one column layout.
    std::shared_ptr<const void> keyLayout;
    int keyColumn = -1;
  };

  // `sql`: the member's query with the filter joined, when the caller made it already.
  RecordsetPtr BuildRS(enumDataMembers enDataMember, const QString& sWhere, const QVariantList& values = {},
                       const platform::db::HashedText* sql = nullptr);
  Member& memberOf(enumDataMembers enDataMember);
  // The member a binding's text names (a key name in any case, or a number), -1 for none.
  int32_t memberNamed(const QString& dataMember);
  // The member's query (made into text once per member) with the filter joined to it.
  JoinedText& memberSql(enumDataMembers enDataMember, const char* sqlText, const QString& sWhere);
  bool holdsFetchedRows(enumDataMembers enDataMember, const QString& sWhere, JoinedText& text,
                        const QVariantList& values, const platform::db::ChangeStamp& now);
  bool isKeyLookup(enumDataMembers enDataMember, const QString& sWhere, JoinedText& text, const QVariantList& values);
  // The own key's value in the current row of the member's recordset.
  QVariant ownKeyValue(Member& member, const platform::db::Recordset& recordset);
  void CreateSampleRelationship(enumDataMembers enDataMember, int16_t sampleType);
  void AddRSToCollection(const RecordsetPtr& recordset, const QString& key);
  QStringList FieldNames(const RecordsetPtr& recordset);
  const QString& ConvertEnumToString(enumDataMembers enDataMember);
  // The open member's recordset (the collection's item under its key name).
  RecordsetPtr recordsetOf(enumDataMembers enDataMember);
  // Bindings attached to the key take up the member's current recordset.
  void notifyDataMemberChanged(const QString& key);
  static QString parseKeyName(const QString& dataMember);
  // Text that may be a number: its first character (after blanks) is a digit, a sign or a point.
  static bool startsLikeNumber(const QString& text);

  platform::ErrorTrail m_trail{QStringLiteral("Strongbox")};
  std::vector<std::unique_ptr<Member>> m_members;  // by member number (room for each), made when first used
  std::vector<std::pair<QString, int32_t>> m_namesAsked;  // texts bindings asked with -> the member named
  mutable QHash<QString, QString> m_keyNames;        // a member number as bindings write it -> its key name
  std::shared_ptr<platform::db::Connection> m_connection;
  CollectionRS m_collectionRS;
};

}  // namespace strongbox
