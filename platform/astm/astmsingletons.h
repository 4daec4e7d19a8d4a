#pragma once
// The record layer's objects are one per process: every ASTMSingletons hands out the same record
// manager, session and link, which share one link thread.
#include "platform/astm/astmlink.h"
#include "platform/astm/astmrecordmanager.h"
#include "platform/astm/astmsession.h"

#include <memory>

namespace platform::astm {

class ASTMSingletons {
 public:
  ASTMSingletons();
  std::shared_ptr<ASTMRecordManager> RecordManager() const;
  std::shared_ptr<ASTMSession> Session() const;
  std::shared_ptr<ASTMLink> Link() const;

  // Ends the link thread and drops the objects; the next ASTMSingletons makes new ones. Tests only.
  static void resetForTests();

  // The objects of one process; each pointer handed out keeps all of them alive.
  struct Layer;

 private:
  std::shared_ptr<Layer> m_layer;
};

}  // namespace platform::astm
