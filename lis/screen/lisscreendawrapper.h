#pragma once
// The LIS screen's data object: one data object with its own connection, whose members the screen's
// bound rows follow. Each operation passes the data object's answer on unchanged; a failure gets
// " | LISScreenDAWrapper::<operation>" added to its source.
#include "lis/screen/lisscreenenums.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace hostpanel {

class LISScreenDAWrapper {
 public:
  LISScreenDAWrapper();
  ~LISScreenDAWrapper();
  LISScreenDAWrapper(const LISScreenDAWrapper&) = delete;
  LISScreenDAWrapper& operator=(const LISScreenDAWrapper&) = delete;

  // The data object itself: the data source of bound rows, and the way to what the wrapper does not offer.
  const std::shared_ptr<strongbox::IStrongbox>& Strongbox() const { return m_objStrongbox; }
  bool IsEOF(int32_t enDataMember) const;
  bool IsBOF(int32_t enDataMember) const;
  bool MoveNext(int32_t enDataMember);
  bool MoveLast(int32_t enDataMember);
  bool MovePrevious(int32_t enDataMember);
  bool MoveFirst(int32_t enDataMember);
  bool Update(int32_t enDataMember);
  QStringList CreateDataMember(int32_t enDataMember, const QString& sWhere);
  bool Fetch(const QString& sWhere, int32_t enDataMember);
  // The same with the filter's ? marks bound to the values: a value is data, never SQL, and the
  // filter's text stays the same from call to call.
  bool Fetch(const QString& sWhere, const QVariantList& values, int32_t enDataMember);
  bool Find(const QString& sWhere, int32_t enDataMember);
  bool Requery(int32_t enDataMember);

 private:
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
};

}  // namespace hostpanel
