#pragma once
// What the adjustor and control look-ups share: a worklist base over their data member, opened whole at
// creation, in which Find goes to the row of one id. Nothing set on them is written back.
#include "collaborators/worklist/boundcollab.h"
#include "database/datamembers.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace collaborators {

class BaseWLCollab;

class LookUpCollab : public BoundCollab {
 public:
  ~LookUpCollab() override;

  // Searches from the first row for the row of that id; its values are then in the properties.
  bool Find(int32_t lID);
  bool MoveFirst();
  void PrepForDestroy();

 protected:
  LookUpCollab(QString className, strongbox::enumDataMembers member, QString idColumn);
  // Run by the derived constructor once its properties are declared; a failure fails the creation.
  void initialize();

 private:
  platform::ErrorTrail m_trail;
  strongbox::enumDataMembers m_member;
  QString m_idColumn;
  std::unique_ptr<BaseWLCollab> m_worklistBase;
};

}  // namespace collaborators
