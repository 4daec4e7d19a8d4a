#pragma once
// The row operations that a collaborator hands on unchanged to the object beneath it (its worklist base
// or its data-bound base), each with the collaborator's own step in the error trail. The target is
// asked for on every call; none raises error 91 (object not set), as after a teardown.
#include "collaborators/worklist/collaboratorglobals.h"
#include "platform/core/errortrail.h"

#include <QString>

namespace collaborators {

template <typename Target>
class RowOperations {
 public:
  virtual ~RowOperations() = default;

  bool AddNew();
  bool Update();
  bool CancelUpdate();
  bool Delete();
  bool MoveFirst();
  bool MoveLast();
  bool MoveNext();
  bool MovePrevious();
  // Past the last row / before the first row.
  bool IsEOF();
  bool IsBOF();
  // Takes trusted condition text only (one comparison built by the caller), never a user's typing.
  bool Find(const QString& sWhere);
  bool Requery();

 protected:
  explicit RowOperations(const QString& className) : m_rowTrail(className) {}
  // The object the operations go to; nullptr before set-up and after teardown.
  virtual Target* rowTarget() const = 0;

 private:
  bool forward(const char* procedure, bool (Target::*operation)());

  platform::ErrorTrail m_rowTrail;
};

// Defined outside the class, so that a target known only by its declaration (extern template) is not
// instantiated where the collaborator is merely used.
template <typename Target>
bool RowOperations<Target>::AddNew() { return forward("AddNew", &Target::AddNew); }
template <typename Target>
bool RowOperations<Target>::Update() { return forward("Update", &Target::Update); }
template <typename Target>
bool RowOperations<Target>::CancelUpdate() { return forward("CancelUpdate", &Target::CancelUpdate); }
template <typename Target>
bool RowOperations<Target>::Delete() { return forward("Delete", &Target::Delete); }
template <typename Target>
bool RowOperations<Target>::MoveFirst() { return forward("MoveFirst", &Target::MoveFirst); }
template <typename Target>
bool RowOperations<Target>::MoveLast() { return forward("MoveLast", &Target::MoveLast); }
template <typename Target>
bool RowOperations<Target>::MoveNext() { return forward("MoveNext", &Target::MoveNext); }
template <typename Target>
bool RowOperations<Target>::MovePrevious() { return forward("MovePrevious", &Target::MovePrevious); }
template <typename Target>
bool RowOperations<Target>::IsEOF() { return forward("Get EOF", &Target::IsEOF); }
template <typename Target>
bool RowOperations<Target>::IsBOF() { return forward("Get BOF", &Target::IsBOF); }
template <typename Target>
bool RowOperations<Target>::Requery() { return forward("Requery", &Target::Requery); }
template <typename Target>
bool RowOperations<Target>::Find(const QString& sWhere) {
  return m_rowTrail.plain("Find", [&] { return CollaboratorGlobals::objectSet(rowTarget()).Find(sWhere); });
}
template <typename Target>
bool RowOperations<Target>::forward(const char* procedure, bool (Target::*operation)()) {
  return m_rowTrail.plain(procedure, [&] { return (CollaboratorGlobals::objectSet(rowTarget()).*operation)(); });
}

}  // namespace collaborators
