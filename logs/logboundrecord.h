#pragma once
// What the log and batch records share: read-only views whose properties follow the current row of one
// data member of the data object handed to Init; nothing set on them reaches the database. Init adds
// "|<class>::Init" to an error's source (the QC log records) or " | <class>::Init" (the batch records).
// The batch records hold one binding for their life: after DestroyBindingCollection they cannot be
// bound again, and Init fails at once (Object variable not set); the QC log records bind again.
#include "platform/db/boundrecord.h"

#include <QString>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace logs {

class LogBoundRecord : protected platform::db::BoundRecord {
 public:
  enum class Kind { Rebindable, BoundOnce };

  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox);
  void DestroyBindingCollection();
  using platform::db::BoundRecord::isBound;

 protected:
  LogBoundRecord(QString keyName, QString className, Kind kind);

 private:
  QString m_className;
  Kind m_kind;
  bool m_destroyed = false;
};

}  // namespace logs
