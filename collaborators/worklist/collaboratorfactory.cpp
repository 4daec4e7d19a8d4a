/*
 * Each getter returns a new collaborator through setUpNew. setUpNew creates the object with
 * make_shared and runs the set-up member function passed to it as a member pointer. Both steps run
 * inside the factory's error trail, with the getter's text as the step name. The factory holds no
 * state, so every call builds a separate object and runs its set-up again.
 */
#include "collaborators/worklist/collaboratorfactory.h"

#include "collaborators/review/adjsamprrcollab.h"
#include "collaborators/review/ctlrefrngrrcollab.h"
#include "collaborators/review/ctlsamprrcollab.h"
#include "collaborators/review/patrefrngrrcollab.h"
#include "collaborators/review/patsamprrcollab.h"
#include "collaborators/review/ratioresultscollab.h"
#include "collaborators/review/resrrcollab.h"
#include "collaborators/review/verfsamprrcollab.h"
#include "collaborators/worklist/adjwlcollab.h"
#include "collaborators/worklist/configcollab.h"
#include "collaborators/worklist/ctlwlcollab.h"
#include "collaborators/worklist/listestorderedcollab.h"
#include "collaborators/worklist/patwlcollab.h"
#include "collaborators/worklist/verfwlcollab.h"
#include "platform/core/errortrail.h"

namespace collaborators {

namespace {

// One trail shared by every getter, so each error carries the factory's name along with the
// getter's step.
const platform::ErrorTrail kTrail(QStringLiteral("CollaboratorFactory"));

// A new object with its set-up run; on a failure the half set-up object goes with the error.
template <typename Collab, typename SetUp>
std::shared_ptr<Collab> setUpNew(const char* getter, SetUp setUp) {
  // The getter text, such as "Get ConfigCollab", becomes the step recorded when the creation or
  // the set-up throws.
  return kTrail.plain(getter, [&] {
    // Until the lambda returns, this local pointer holds the only reference to the new object.
    auto collab = std::make_shared<Collab>();
    ((*collab).*setUp)();
    return collab;
  });
}

}  // namespace

// Inside the factory each getter's name hides the class of the same name, so the types are spelled
// with collaborators::.
std::shared_ptr<PatWLCollab> CollaboratorFactory::PatWLCollab() const {
  return setUpNew<collaborators::PatWLCollab>("Get PatWLCollab", &collaborators::PatWLCollab::SetupPWLC);
}

std::shared_ptr<VerfWLCollab> CollaboratorFactory::VerfWLCollab() const {
  // Each getter pairs its class with that class's own set-up method, and the names differ from
  // class to class (SetupVWLC here).
  return setUpNew<collaborators::VerfWLCollab>("Get VerfWLCollab", &collaborators::VerfWLCollab::SetupVWLC);
}

std::shared_ptr<AdjWLCollab> CollaboratorFactory::AdjWLCollab() const {
  return setUpNew<collaborators::AdjWLCollab>("Get AdjWLCollab", &collaborators::AdjWLCollab::SetupAWLC);
}

std::shared_ptr<CtlWLCollab> CollaboratorFactory::CtlWLCollab() const {
  return setUpNew<collaborators::CtlWLCollab>("Get CtlWLCollab", &collaborators::CtlWLCollab::SetupCWLC);
}

std::shared_ptr<ConfigCollab> CollaboratorFactory::ConfigCollab() const {
  return setUpNew<collaborators::ConfigCollab>("Get ConfigCollab", &collaborators::ConfigCollab::SetupCC);
}

std::shared_ptr<LISTestOrderedCollab> CollaboratorFactory::LISTestOrderedCollab() const {
  return setUpNew<collaborators::LISTestOrderedCollab>("Get LISTestOrderedCollab",
                                                       &collaborators::LISTestOrderedCollab::SetupLISTOC);
}

// The review getters follow the same pattern; only the set-up method differs.
std::shared_ptr<PatSampRRCollab> CollaboratorFactory::PatSampRRCollab() const {
  return setUpNew<collaborators::PatSampRRCollab>("Get PatSampRRCollab", &collaborators::PatSampRRCollab::SetupPSRRC);
}

std::shared_ptr<VerfSampRRCollab> CollaboratorFactory::VerfSampRRCollab() const {
  return setUpNew<collaborators::VerfSampRRCollab>("Get VerfSampRRCollab", &collaborators::VerfSampRRCollab::SetupVSRRC);
}

std::shared_ptr<AdjSampRRCollab> CollaboratorFactory::AdjSampRRCollab() const {
  return setUpNew<collaborators::AdjSampRRCollab>("Get AdjSampRRCollab", &collaborators::AdjSampRRCollab::SetupASRRC);
}

std::shared_ptr<CtlSampRRCollab> CollaboratorFactory::CtlSampRRCollab() const {
  return setUpNew<collaborators::CtlSampRRCollab>("Get CtlSampRRCollab", &collaborators::CtlSampRRCollab::SetupCSRRC);
}

std::shared_ptr<ResRRCollab> CollaboratorFactory::ResRRCollab() const {
  return setUpNew<collaborators::ResRRCollab>("Get ResRRCollab", &collaborators::ResRRCollab::SetupResRRC);
}

std::shared_ptr<PatRefRngRRCollab> CollaboratorFactory::PatRefRngRRCollab() const {
  return setUpNew<collaborators::PatRefRngRRCollab>("Get PatRefRngRRCollab",
                                                    &collaborators::PatRefRngRRCollab::SetupPatRefRngRRC);
}

std::shared_ptr<CtlRefRngRRCollab> CollaboratorFactory::CtlRefRngRRCollab() const {
  return setUpNew<collaborators::CtlRefRngRRCollab>("Get CtlRefRngRRCollab",
                                                    &collaborators::CtlRefRngRRCollab::SetupCtlRefRngRRC);
}

std::shared_ptr<RatioResultsCollab> CollaboratorFactory::RatioResultsCollab() const {
  // The set-up method's name here breaks the short pattern of the others, so keep it as declared
  // when adding getters.
  return setUpNew<collaborators::RatioResultsCollab>("Get RatioResultsCollab",
                                                     &collaborators::RatioResultsCollab::SetupRatioResultsCollab);
}

}  // namespace collaborators
