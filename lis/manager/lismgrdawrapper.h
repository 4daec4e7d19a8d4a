#pragma once
// Every database access of the LIS manager: a thin wrapper over one data object (and its own
// connection) that adds the manager's step to the error trail.
#include "database/datamembers.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace hostlink {

class LISMgrDAWrapper {
 public:
  // Opens a data object on the main database; its failure is raised with "::Class_Initialize".
  LISMgrDAWrapper();
  // For tests: a wrapper over a data object made elsewhere.
  explicit LISMgrDAWrapper(std::shared_ptr<strongbox::IStrongbox> strongbox);

  const std::shared_ptr<strongbox::IStrongbox>& Strongbox() const { return m_strongbox; }
  bool MoveNext(strongbox::enumDataMembers enDataMember);
  bool MoveFirst(strongbox::enumDataMembers enDataMember);
  bool MoveLast(strongbox::enumDataMembers enDataMember);
  bool Update(strongbox::enumDataMembers enDataMember);
  QStringList CreateDataMember(strongbox::enumDataMembers enDataMember, const QString& sWhere);
  bool Fetch(strongbox::enumDataMembers enDataMember, const QString& sWhere);
  // The filter's ? placeholders bound to the values, in order: for every value that came from the LIS.
  bool Fetch(strongbox::enumDataMembers enDataMember, const QString& sWhere, const QVariantList& parameters);
  bool AddNew(strongbox::enumDataMembers enDataMember);
  bool Requery(strongbox::enumDataMembers enDataMember);

 private:
  std::shared_ptr<strongbox::IStrongbox> m_strongbox;
};

}  // namespace hostlink
