#pragma once
// The configuration layer's door to the main database. A wrapper makes one data object, with its own
// connection, when it is created and forwards the data-member operations to it one to one. The bound
// configuration classes take that same object (Strongbox) as the data source of their bindings; they
// keep it, and its connection, alive for as long as they stay bound, also after the wrapper is gone.
//
// Every member passes the data object's errors on with the number and description unchanged and
// "|DataWrapper::<member>" added to the source; nothing is logged or retried.
//
// sWhere (CreateDataMember, Fetch, Find) is SQL condition text that goes into the member's SELECT as
// it stands: trusted condition text written by the program only ("(Tests_ID = 3)", "ORDER BY
// Tests_Name ASC"), never text a user typed. A value that comes from outside belongs in a condition
// only through the data layer's quoting helper (platform::db::SqlQuote::text); a date only in the data
// layer's one locale-free form (SqlQuote::date: #yyyy-mm-dd hh:nn:ss#), never in the user's locale.
#include "configuration/configmembers.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace setupdesk {

class DataWrapper {
 public:
  // Opens the main database named by the settings store; when that fails no wrapper is made.
  DataWrapper();
  ~DataWrapper();
  DataWrapper(const DataWrapper&) = delete;
  DataWrapper& operator=(const DataWrapper&) = delete;

  // The wrapper's own data object (the same one on every call), for the bound classes' Init.
  std::shared_ptr<strongbox::IStrongbox> Strongbox() const;

  // The member argument is not checked here: any data-member number reaches the data object, which
  // refuses numbers it does not know (327) and members it has not opened.
  bool IsEOF(enumConfigMembers enDataMember);
  bool IsBOF(enumConfigMembers enDataMember);
  bool MoveNext(enumConfigMembers enDataMember);
  bool MoveLast(enumConfigMembers enDataMember);
  bool MovePrevious(enumConfigMembers enDataMember);
  bool MoveFirst(enumConfigMembers enDataMember);
  // Opens (or reopens) the member with the filter on its first row; the member's column names.
  QStringList CreateDataMember(enumConfigMembers enDataMember, const QString& sWhere);
  // Reopens the member with the filter and refills the classes bound to it; false when no row meets it.
  bool Fetch(const QString& sWhere, enumConfigMembers enDataMember);
  // From the first row, the first row meeting one comparison ("LblConf_ID = 2").
  bool Find(const QString& sWhere, enumConfigMembers enDataMember);
  bool AddNew(enumConfigMembers enDataMember);
  // Saves the current row with the changes of the classes bound to it.
  bool Update(enumConfigMembers enDataMember);
  bool Delete(enumConfigMembers enDataMember);

 private:
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
};

}  // namespace setupdesk
