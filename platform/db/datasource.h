#pragma once
// The data-source side of data binding: an object that hands out recordsets by data-member name and
// tells the bindings attached under a name when that member's recordset was replaced or re-read.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db {

class Recordset;
class BindingCollection;

class DataSource {
 public:
  virtual ~DataSource();

  // The recordset kept under the name; nullptr for a name that gives none. Failures raise.
  virtual std::shared_ptr<Recordset> GetDataMember(const QString& dataMember) = 0;
  // The name under which a member's names meet (a number written as text and its key name may name
  // one member); keys are compared without regard to case. Default: the name itself. A name must give
  // the same key every time: the keys of the names last told about are kept.
  virtual QString memberKey(const QString& dataMember) const;
  // Whether two names name one member: their keys are equal without regard to case.
  bool isSameDataMember(const QString& first, const QString& second) const;

  // Every binding attached under that member asks again and shows the recordset it gets.
  void DataMemberChanged(const QString& dataMember);
  // The member keeps its recordset, which is about to move to the row it shows next: its bindings drop
  // what they had not handed in, and the move fills them (bindings of the member holding another
  // recordset ask again as above).
  void DataMemberMoving(const QString& dataMember, const Recordset& recordset);

 private:
  friend class BindingCollection;
  void forEachBindingOf(const QString& dataMember, const std::function<void(BindingCollection&)>& visit);
  void attachBinding(BindingCollection* binding);
  void detachBinding(BindingCollection* binding);
  bool isAttached(BindingCollection* binding) const;
  // A binding changed the member it follows.
  void bindingMemberChanged() { ++m_generation; }
  // A name told about, its key and the bindings attached under it; the last few names are kept.
  struct KnownName {
    QString name;
    QString key;
    uint64_t generation = 0;  // m_generation when `bindings` were found
    std::vector<BindingCollection*> bindings;
  };
  KnownName& knownName(const QString& dataMember);
  std::vector<BindingCollection*> m_bindings;
  std::vector<KnownName> m_knownNames;  // newest first
  uint64_t m_detachments = 0;
  uint64_t m_generation = 1;  // counts every binding that came, went or changed its member
};

}  // namespace platform::db
