#pragma once
// A bound record of the diagnostics library that owns its data object: it opens one data member
// whole on a connection of its own and follows that member's current row. Read only.
#include "database/datamembers.h"
#include "platform/db/boundrecord.h"

#include <QString>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace rawprobe {

class OwnBoundRecord : public platform::db::BoundRecord {
 protected:
  OwnBoundRecord(QString className, strongbox::enumDataMembers member);
  ~OwnBoundRecord() override;
  // Called by the derived constructor once its bindings can be added; errors are raised with
  // "|<class>::Bind" added.
  void bind();
  strongbox::IStrongbox& strongbox() { return *m_strongbox; }
  strongbox::enumDataMembers member() const { return m_member; }

 private:
  QString m_className;
  strongbox::enumDataMembers m_member;
  std::shared_ptr<strongbox::IStrongbox> m_strongbox;
};

}  // namespace rawprobe
