#pragma once
// The moves and searches that a collaborator hands on unchanged to the object beneath it (its worklist
// base or its data-bound base), each with the collaborator's own step in the error trail. The target is
// asked for on every call; when there is none (before set-up, after teardown) the call raises error 91
// (object not set). Read-only
// collaborators inherit it protected and show only the moves that they offer.
#include "collaborators/worklist/collaboratorglobals.h"
#include "platform/core/errortrail.h"

#include <QString>

namespace collaborators {

template <typename Target>
class RowNavigation {
 public:
  virtual ~RowNavigation() = default;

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
  explicit RowNavigation(const QString& className) : m_rowTrail(className) {}
  // The object the operations go to; nullptr before set-up and after teardown.
  virtual Target* rowTarget() const = 0;
  // One operation of the target, with this collaborator's step in the trail.
  bool forward(const char* procedure, bool (Target::*operation)());

 private:
  platform::ErrorTrail m_rowTrail;
};

// Defined outside the class, so that a target known only by its declaration (extern template) is not
// instantiated where the collaborator is merely used.
template <typename Target>
bool RowNavigation<Target>::MoveFirst() { return forward("MoveFirst", &Target::MoveFirst); }
template <typename Target>
bool RowNavigation<Target>::MoveLast() { return forward("MoveLast", &Target::MoveLast); }
template <typename Target>
bool RowNavigation<Target>::MoveNext() { return forward("MoveNext", &Target::MoveNext); }
template <typename Target>
bool RowNavigation<Target>::MovePrevious() { return forward("MovePrevious", &Target::MovePrevious); }
template <typename Target>
bool RowNavigation<Target>::IsEOF() { return forward("Get EOF", &Target::IsEOF); }
template <typename Target>
bool RowNavigation<Target>::IsBOF() { return forward("Get BOF", &Target::IsBOF); }
template <typename Target>
bool RowNavigation<Target>::Requery() { return forward("Requery", &Target::Requery); }
template <typename Target>
bool RowNavigation<Target>::Find(const QString& sWhere) {
  return m_rowTrail.plain("Find", [&] { return CollaboratorGlobals::objectSet(rowTarget()).Find(sWhere); });
}
template <typename Target>
bool RowNavigation<Target>::forward(const char* procedure, bool (Target::*operation)()) {
  return m_rowTrail.plain(procedure, [&] { return (CollaboratorGlobals::objectSet(rowTarget()).*operation)(); });
}

}  // namespace collaborators
