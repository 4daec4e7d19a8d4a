#pragma once
// The row operations of an editing collaborator: the moves and searches of RowNavigation, and adding,
// saving, dropping and deleting rows, each handed on unchanged with the collaborator's own step in the
// error trail.
#include "collaborators/worklist/rownavigation.h"

namespace collaborators {

template <typename Target>
class RowOperations : public RowNavigation<Target> {
 public:
  bool AddNew();
  bool Update();
  bool CancelUpdate();
  bool Delete();

 protected:
  explicit RowOperations(const QString& className) : RowNavigation<Target>(className) {}
};

// Outside the class for the same reason as RowNavigation's members.
template <typename Target>
bool RowOperations<Target>::AddNew() { return this->forward("AddNew", &Target::AddNew); }
template <typename Target>
bool RowOperations<Target>::Update() { return this->forward("Update", &Target::Update); }
template <typename Target>
bool RowOperations<Target>::CancelUpdate() { return this->forward("CancelUpdate", &Target::CancelUpdate); }
template <typename Target>
bool RowOperations<Target>::Delete() { return this->forward("Delete", &Target::Delete); }

}  // namespace collaborators
