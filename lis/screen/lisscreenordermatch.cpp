/*
 * Handles the result-created event by finding the open LIS order that matches a new result and
 * writing the result's id into it. Init builds a private ResultLookup, creates the LIS_TESTS
 * member on that lookup's data object and binds a private order row to it. The host's wrapper and
 * order row are only stored. Each event fetches the result and its test, queries the matching
 * order on the private member and updates it.
 */
#include "lis/screen/lisscreenordermatch.h"

#include "database/istrongbox.h"
#include "globals/varenluxglobals.h"
#include "lis/manager/samepatient.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenordereddata.h"
#include "lis/screen/resultlookup.h"
#include "platform/core/error.h"

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("LISScreenOrderMatch");
constexpr int32_t kResultCreated = 1;
}  // namespace

LISScreenOrderMatch::LISScreenOrderMatch() = default;

LISScreenOrderMatch::~LISScreenOrderMatch() {
  // The private row's bindings are dropped in the destructor body, while the lookup and its data
  // object still exist.
  if (m_objOwnOrder) m_objOwnOrder->DestroyBindingCollection();
}

void LISScreenOrderMatch::Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper,
                               const std::shared_ptr<LISScreenOrderedData>& objOrderedData,
                               const std::shared_ptr<const platform::TextServer>& objString) {
  try {
    m_lookup = std::make_unique<ResultLookup>(objString);
    // The member is created before the private order row's Init binds to that same data object.
    m_lookup->Strongbox()->CreateDataMember(strongbox::LIS_TESTS, QStringLiteral("LISTst_ID = 0"));
    m_objOwnOrder = std::make_unique<LISScreenOrderedData>();
    m_objOwnOrder->Init(m_lookup->Strongbox());
    m_objDAWrapper = objDAWrapper;
    m_objOrderedData = objOrderedData;
  } catch (platform::Error& e) {
    e.addSpacedTrail(kClass, QStringLiteral("Init"));
    // The listener has to be set before Init; otherwise a failure during Init goes unreported.
    if (m_listener) m_listener->ErrorEvent(e.number(), e.source(), QString());
  }
}

bool LISScreenOrderMatch::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  // Every other event id is ignored and answered true.
  if (lEventID != kResultCreated) return true;
  try {
    if (vData.metaType() != QMetaType::fromType<globals::typeResultID>())
      throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
    linkResult(vData.value<globals::typeResultID>().lResultID);
  } catch (platform::Error& e) {
    e.addSpacedTrail(kClass, QStringLiteral("ISubscriber_OnPublisherEvent"));
    if (m_listener) m_listener->ErrorEvent(e.number(), e.source(), QString());
    return false;
  }
  return true;
}

void LISScreenOrderMatch::linkResult(int32_t lResultID) {
  if (!m_lookup || !m_objOwnOrder) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  // A result or test that cannot be found ends the call quietly: the event is answered true and no
  // order is linked.
  if (!m_lookup->fetchResult(lResultID)) return;
  if (!m_lookup->fetchTest(m_lookup->result().TestID())) return;
  const QString testName = m_lookup->test().Name();
  const QString accession = m_lookup->result().AccessionNumber();
  const auto& strongbox = m_lookup->Strongbox();
  // Only an open order, and the first of several alike: the others wait for later results. A patient's
  // order only for a sample of that patient: an accession the LIS gave two patients links no result of
  // one to the other's order (a sample of another kind has no patient to compare).
  static const QString kOrderOfSample =
      QStringLiteral("LISTst_AccessionNum = ? AND LISTst_TestName = ? AND LISTst_ResultsID = 0 AND (LISTst_SampleType <> 1 "
                     "OR EXISTS (SELECT 1 FROM PatientSamples WHERE PS_SamplesID = ? AND %1)) ORDER BY LISTst_ID")
          .arg(hostlink::SamePatient::sql(
              {QStringLiteral("LISTst_PatientID"), QStringLiteral("LISTst_LastName"), QStringLiteral("LISTst_FirstName")},
              {QStringLiteral("PS_Identifier"), QStringLiteral("PS_LName"), QStringLiteral("PS_FName")}));
  // The values bind in order to the three ? marks: the accession, the test name, and then the
  // result's sample id inside EXISTS. When no order matches, nothing is written.
  if (!strongbox->Fetch(kOrderOfSample, {accession, testName, m_lookup->result().SamplesID()}, strongbox::LIS_TESTS))
    return;
  // Fetch left the private row on the first match, which has the lowest LISTst_ID. Setting
  // ResultsID marks it, and Update writes that row.
  m_objOwnOrder->setResultsID(lResultID);
  strongbox->Update(strongbox::LIS_TESTS);
}

}  // namespace hostpanel
