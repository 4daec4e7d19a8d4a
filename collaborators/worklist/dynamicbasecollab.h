#pragma once
// The data-bound base under every collaborator: it owns the rows of one data member on a data object
// of its own and binds its owner's properties to the member's columns by position (slot i of the
// owner's property-name table names the property that shows column i). Moving fills the owner's
// properties; the properties the owner marks changed go into the row when it is saved.
//
// A Fetch does not filter the open rows again: it opens the member under the new filter on a new data
// object (a new connection) and binds the owner anew. The new rows are opened before the old ones are
// let go, so a filter that the database refuses raises its error and leaves the collaborator on its
// previous rows and bindings, usable and able to be torn down.
//
// A caller that fetches many times in a row (the export walks the results of every sample) may ask the
// base to keep its data object: later Fetches then open their rows on it, on its one connection with
// its prepared statements, with the same guarantee (a refused filter leaves the previous rows in
// place). Its filters should use ? placeholders with values, so that the text stays the same.
//
// Filters (Fetch, SetupDBC) and Find conditions are condition text that goes into SQL as it stands:
// callers build them from numbers they write themselves and from texts passed through SqlQuote.
#include "collaborators/worklist/collaboratorglobals.h"
#include "database/datamembers.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <QVariantList>
#include <memory>

namespace platform::db {
class BindingCollection;
}
namespace strongbox {
class IStrongbox;
}

namespace collaborators {

class BoundCollab;

class DynamicBaseCollab {
 public:
  DynamicBaseCollab();
  ~DynamicBaseCollab();
  DynamicBaseCollab(const DynamicBaseCollab&) = delete;
  DynamicBaseCollab& operator=(const DynamicBaseCollab&) = delete;

  bool AddNew();
  bool Update();
  bool CancelUpdate();
  bool Delete();
  bool MoveFirst();
  bool MoveLast();
  bool MoveNext();
  bool MovePrevious();
  bool IsEOF();
  bool IsBOF();
  // Searches from the first row for one comparison ("PS_ID=42"); the row found becomes current.
  bool Find(const QString& sWhere);
  // Opens the member anew under the filter; true unless it raises.
  bool Fetch(const QString& sWhere);
  // The same with the filter's ? placeholders bound to the values, in order (matched as data).
  bool Fetch(const QString& sWhere, const QVariantList& values);
  // Off by default: every Fetch opens a new data object. On: Fetches after the first set-up reuse it.
  void setKeepDataObject(bool keep) { m_keepDataObject = keep; }
  // Finds the row whose key column holds the key: "PS_ID=42".
  bool GoToRec(const QString& sPriKeyFieldName, int32_t lPrimaryKey);
  bool Requery();
  // The first call keeps the member, the owner and a copy of the table; later calls (Fetch) use those.
  void SetupDBC(int32_t lDataMember, BoundCollab& objCollab, const PropNameArray& sPropNameArray,
                const QString& sWhere);
  // Row changes stop reaching the owner; error 91 when there is no binding collection.
  void DestroyBindingCollection();
  void RefreshCache();

 private:
  friend class BoundCollab;
  // The set-up itself; a Fetch before any set-up runs it with member 0 and no owner, which fails.
  void SetupDBC(int32_t lDataMember, BoundCollab* objCollab, const PropNameArray& sPropNameArray, const QString& sWhere,
                const QVariantList& values = {});
  void ownerGone(BoundCollab* owner);
  void ownerPropertyChanged(const QString& propertyName);
  strongbox::enumDataMembers member() const { return static_cast<strongbox::enumDataMembers>(m_lDataMember); }
  strongbox::IStrongbox& strongbox() const;
  // Binds the owner's named slots to the member's columns, counting over the columns.
  void bindOwner(const QStringList& fieldNames, const PropNameArray& table);

  platform::ErrorTrail m_trail{QStringLiteral("DynamicBaseCollab")};
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
  bool m_setUp = false;  // the first set-up has kept member, owner and table
  bool m_keepDataObject = false;
  int32_t m_lDataMember = 0;
  BoundCollab* m_objCollab = nullptr;
  PropNameArray m_sPropNameArray;
  std::unique_ptr<platform::db::BindingCollection> m_objBindingCollection;
};

}  // namespace collaborators
