#pragma once
// What the QC log and batch print wrappers share: one data object of their own for their whole life,
// and six of its operations passed on unchanged. An error gets " | <class>::<operation>" added (a
// blank on each side of the bar), also when the data object cannot be made.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace logs {

class DAWrapperBase {
 public:
  virtual ~DAWrapperBase();
  DAWrapperBase(const DAWrapperBase&) = delete;
  DAWrapperBase& operator=(const DAWrapperBase&) = delete;

  std::shared_ptr<strongbox::IStrongbox> Strongbox() const { return m_objStrongbox; }
  bool IsEOF(int32_t enDataMember) const;
  bool IsBOF(int32_t enDataMember) const;
  bool Fetch(const QString& sWhere, int32_t enDataMember);
  bool MoveFirst(int32_t enDataMember);
  bool MoveNext(int32_t enDataMember);
  // The member opened with the condition; answers its column names. The caller's text never changes.
  QStringList CreateDataMember(int32_t enDataMember, const QString& sWhere);

 protected:
  explicit DAWrapperBase(QString className);

 private:
  template <typename Body>
  auto step(const char* procedure, Body&& body) const;
  QString m_className;
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
};

}  // namespace logs
