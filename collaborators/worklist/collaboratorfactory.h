#pragma once
// The entry through which clients obtain the library's collaborators: each getter makes a new object,
// runs its set-up and hands it out ready for use; the caller owns it and calls its PrepForDestroy
// before letting it go. The factory keeps nothing. When a set-up fails, the getter hands out nothing
// and raises the error with its own step added.
#include <memory>

namespace collaborators {

class PatWLCollab;
class VerfWLCollab;
class AdjWLCollab;
class CtlWLCollab;
class ConfigCollab;
class LISTestOrderedCollab;
class PatSampRRCollab;
class VerfSampRRCollab;
class AdjSampRRCollab;
class CtlSampRRCollab;
class ResRRCollab;
class PatRefRngRRCollab;
class CtlRefRngRRCollab;
class RatioResultsCollab;

class CollaboratorFactory {
 public:
  std::shared_ptr<collaborators::PatWLCollab> PatWLCollab() const;
  std::shared_ptr<collaborators::VerfWLCollab> VerfWLCollab() const;
  std::shared_ptr<collaborators::AdjWLCollab> AdjWLCollab() const;
  std::shared_ptr<collaborators::CtlWLCollab> CtlWLCollab() const;
  std::shared_ptr<collaborators::ConfigCollab> ConfigCollab() const;
  std::shared_ptr<collaborators::LISTestOrderedCollab> LISTestOrderedCollab() const;
  // The review side: each starts with no row until its first fetch.
  std::shared_ptr<collaborators::PatSampRRCollab> PatSampRRCollab() const;
  std::shared_ptr<collaborators::VerfSampRRCollab> VerfSampRRCollab() const;
  std::shared_ptr<collaborators::AdjSampRRCollab> AdjSampRRCollab() const;
  std::shared_ptr<collaborators::CtlSampRRCollab> CtlSampRRCollab() const;
  std::shared_ptr<collaborators::ResRRCollab> ResRRCollab() const;
  std::shared_ptr<collaborators::PatRefRngRRCollab> PatRefRngRRCollab() const;
  std::shared_ptr<collaborators::CtlRefRngRRCollab> CtlRefRngRRCollab() const;
  std::shared_ptr<collaborators::RatioResultsCollab> RatioResultsCollab() const;
};

}  // namespace collaborators
