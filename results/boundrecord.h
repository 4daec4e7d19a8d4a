#pragma once
// The pattern of result calculation's records: typed properties bound by column name to one data
// member of the data object. Every change of the member's current row fills them without marking;
// a setter of a property that is written back marks it, and only marked properties go into the row
// when the data object saves or leaves it. Errors of Init and of the binding pass on unchanged.
#include <QString>
#include <memory>

namespace platform::db {
class BindingCollection;
}
namespace strongbox {
class IStrongbox;
}

namespace reckoner {

class BoundRecord {
 public:
  virtual ~BoundRecord();
  BoundRecord(const BoundRecord&) = delete;
  BoundRecord& operator=(const BoundRecord&) = delete;

  // Binds the record to its member of the data object (the member must be open); a second Init
  // replaces the first binding.
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox);
  // The record stops following the row and writes nothing back; its properties keep their values.
  void DestroyBindingCollection();

 protected:
  explicit BoundRecord(QString keyName);
  virtual void addBindings(platform::db::BindingCollection& binding) = 0;
  void markChanged(const QString& property);

 private:
  QString m_keyName;
  std::unique_ptr<platform::db::BindingCollection> m_binding;
};

}  // namespace reckoner
