#pragma once
// What the adjustment log's records share: read-only views whose properties follow the current row
// of one data member of the data object handed to Init. No property is ever marked, so nothing set
// on a record reaches the database. Init and DestroyBindingCollection add "|<class>::<operation>" to
// an error's source.
#include "platform/db/boundrecord.h"

#include <QString>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace calibledger {

class LogRecord : protected platform::db::BoundRecord {
 public:
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox);
  void DestroyBindingCollection();
  using platform::db::BoundRecord::isBound;

 protected:
  LogRecord(QString keyName, QString className);

 private:
  QString m_className;
};

}  // namespace calibledger
