/*
 * Gives the bound record the converted name of one data member at construction; bind later creates
 * a strongbox connection of its own, creates that member on it and passes the connection to Init.
 * Errors in bind carry the class name given.
 */
#include "diagnostics/ownboundrecord.h"

#include "database/factory.h"
#include "database/istrongbox.h"
#include "platform/core/errortrail.h"

namespace rawprobe {

OwnBoundRecord::OwnBoundRecord(QString className, strongbox::enumDataMembers member)
    : BoundRecord(strongbox::Factory().ConvertDataMember(member)), m_className(std::move(className)), m_member(member) {}

OwnBoundRecord::~OwnBoundRecord() { DestroyBindingCollection(); }

void OwnBoundRecord::bind() {
  platform::ErrorTrail(m_className).plain("Bind", [this] {
    m_strongbox = strongbox::Factory().CreateIStrongbox();
    m_strongbox->CreateDataMember(m_member, QString());
    Init(m_strongbox);
  });
}

}  // namespace rawprobe
