#pragma once
// The data object through which the other libraries read and write the main database: they open
// numbered data members with a filter, walk and search their rows, add, change and delete rows and
// group their writes in transactions on the object's one connection. Every failure is raised. The
// same object is the data source that bound records attach to by a member's key name.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "database/datamembers.h"
#include "platform/db/datasource.h"

namespace platform::db {
class Connection;
}  // namespace platform::db

namespace strongbox {

class IStrongbox : public platform::db::DataSource {
 public:
  virtual ~IStrongbox() = default;

  // The member stands after its last row / before its first row.
  virtual bool IsEOF(enumDataMembers enDataMember) = 0;
  virtual bool IsBOF(enumDataMembers enDataMember) = 0;
  virtual bool AddNew(enumDataMembers enDataMember) = 0;
  // Stores the current row; a new row of a sample-link member is first linked to its new sample.
  virtual bool Update(enumDataMembers enDataMember) = 0;
  virtual bool CancelUpdate(enumDataMembers enDataMember) = 0;
  // Deletes the current row of the member's own table only (a result, never the sample or kit shown
  // beside it); on a sample-link member the link row, and its sample when nothing else refers to it.
  virtual bool Delete(enumDataMembers enDataMember) = 0;
  // False, without moving, when the member has no rows.
  virtual bool MoveFirst(enumDataMembers enDataMember) = 0;
  // False when the move went before the first row.
  virtual bool MovePrevious(enumDataMembers enDataMember) = 0;
  // False when the move went past the last row.
  virtual bool MoveNext(enumDataMembers enDataMember) = 0;
  virtual bool MoveLast(enumDataMembers enDataMember) = 0;
  // Searches from the first row for the first row meeting one comparison ("Tests_ID = 3").
  virtual bool Find(const QString& sWhere, enumDataMembers enDataMember) = 0;
  // Opens the member anew with the filter and tells its bindings; false when it has no rows.
  virtual bool Fetch(const QString& sWhere, enumDataMembers enDataMember) = 0;
  // The same with the filter's ? placeholders bound to the values, in order ("Res_ID = ?", {42}): text
  // from outside (a name sent by the LIS) is matched as data and never becomes part of the SQL, and the
  // text stays the same from call to call. A member that already holds exactly these rows (same
  // filter and values, nothing changed in the database since, or the one row of a key look-up, which
  // is read again when it changed) is moved to its first row instead of being opened again.
  virtual bool Fetch(const QString& sWhere, const QVariantList& values, enumDataMembers enDataMember) = 0;
  virtual void DestroyDataMember(enumDataMembers enDataMember) = 0;
  // Opens the member with the filter (bindings are not told) and answers its column names.
  virtual QStringList CreateDataMember(enumDataMembers enDataMember, const QString& sWhere) = 0;
  virtual bool Requery(enumDataMembers enDataMember) = 0;
  // The transaction nesting level after the call (1 for the outermost).
  virtual int32_t BeginTrans() = 0;
  virtual bool CommitTrans() = 0;
  virtual bool RollbackTrans() = 0;
  virtual void RefreshCache() = 0;
  // The object's own open connection, for components that must write inside its transactions.
  virtual std::shared_ptr<platform::db::Connection> GetDBConnection() = 0;
};

}  // namespace strongbox
