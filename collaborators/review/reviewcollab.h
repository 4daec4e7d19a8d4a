#pragma once
// What every review collaborator shares: a data-bound base over one data member, opened at set-up under
// a filter that matches no row, properties bound by column position that are never written back (no
// setter marks a change), navigation handed to the base with the class's own step in the error trail,
// and the teardown. A fetch that the database refuses leaves the previous selection in place.
#include "collaborators/worklist/boundcollab.h"
#include "collaborators/worklist/collaboratorglobals.h"
#include "collaborators/worklist/dynamicbasecollab.h"
#include "collaborators/worklist/rownavigation.h"
#include "database/datamembers.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <memory>

namespace collaborators {

class ReviewCollab : public BoundCollab, protected RowNavigation<DynamicBaseCollab> {
 public:
  ~ReviewCollab() override;

  using RowNavigation<DynamicBaseCollab>::MoveFirst;
  using RowNavigation<DynamicBaseCollab>::MoveNext;
  using RowNavigation<DynamicBaseCollab>::IsEOF;
  using RowNavigation<DynamicBaseCollab>::IsBOF;
  // Lets go of the bindings and the base; the properties keep their last values.
  void PrepForDestroy();
  // For a caller that fetches many times in a row: the fetches reuse one data object (one connection,
  // its statements prepared once) instead of opening a new one each.
  void setKeepDataObject(bool keep);

 protected:
  explicit ReviewCollab(const QString& className);
  // Creates the base and binds this object; the callers add their set-up step to the trail.
  void setUpReview(strongbox::enumDataMembers member, const PropNameArray& table, const QString& filter);
  // The base's Fetch with a filter built by the class (trusted text).
  bool fetch(const QString& filter);
  // The same with the filter's ? placeholders bound to the values (matched as data).
  bool fetch(const QString& filter, const QVariantList& values);
  const platform::ErrorTrail& trail() const { return m_trail; }
  DynamicBaseCollab* rowTarget() const override { return m_dataBoundBase.get(); }

 private:
  platform::ErrorTrail m_trail;
  std::unique_ptr<DynamicBaseCollab> m_dataBoundBase;
  bool m_keepDataObject = false;
};

}  // namespace collaborators
