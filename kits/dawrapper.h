#pragma once
// The adjustment log's read-only access to the main database: one data object of its own, whose data
// members the log's records bind to (through Strongbox) and which the host moves through here. Every
// operation passes the data object's result on; an error gets "|DAWrapper::<operation>" added.
#include "kits/adjlogenums.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace calibledger {

class DAWrapper {
 public:
  DAWrapper();
  ~DAWrapper();
  DAWrapper(const DAWrapper&) = delete;
  DAWrapper& operator=(const DAWrapper&) = delete;

  std::shared_ptr<strongbox::IStrongbox> Strongbox() const;
  // The member stands after its last row / before its first row (EOF and BOF).
  bool IsEOF(int32_t enDataMember) const;
  bool IsBOF(int32_t enDataMember) const;
  bool MoveNext(int32_t enDataMember);
  bool MoveLast(int32_t enDataMember);
  bool MovePrevious(int32_t enDataMember);
  bool MoveFirst(int32_t enDataMember);
  QStringList CreateDataMember(int32_t enDataMember, const QString& sWhere);
  bool Fetch(const QString& sWhere, int32_t enDataMember);
  bool Find(const QString& sWhere, int32_t enDataMember);

 private:
  platform::ErrorTrail m_trail{QStringLiteral("DAWrapper")};
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
};

}  // namespace calibledger
