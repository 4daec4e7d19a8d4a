/*
 * Builds a private data object whose three members open on filters that match no row (id 0). It
 * binds the configuration, test and result records to that object and fetches rows by bound id on
 * demand. The destructor releases all three records' bindings.
 */
#include "lis/screen/resultlookup.h"

#include "database/factory.h"
#include "database/istrongbox.h"

namespace hostpanel {

ResultLookup::ResultLookup(const std::shared_ptr<const platform::TextServer>& objString)
    : m_objStrongbox(strongbox::Factory().CreateIStrongbox()) {
  m_objStrongbox->CreateDataMember(strongbox::RESULTS_DATA, QStringLiteral("Res_ID = 0"));
  m_objStrongbox->CreateDataMember(strongbox::TESTS_AND_TESTRANGES, QStringLiteral("Tests_ID = 0"));
  m_objStrongbox->CreateDataMember(strongbox::CONFIGURATION_ALL, QString());
  m_objResultData = std::make_shared<LISScreenResultData>();
  m_objTestData = std::make_shared<LISScreenTestData>();
  m_objConfigData = std::make_shared<LISScreenConfigData>();
  // Configuration is initialised before the result record, whose Init throws when its
  // configuration object is missing.
  m_objTestData->Init(m_objStrongbox);
  m_objConfigData->Init(m_objStrongbox);
  m_objResultData->Init(m_objStrongbox, m_objConfigData, objString);
}

ResultLookup::~ResultLookup() {
  m_objConfigData->DestroyBindingCollection();
  m_objResultData->DestroyBindingCollection();
  m_objTestData->DestroyBindingCollection();
}

bool ResultLookup::fetchResult(int32_t lResultID) {
  // The id is bound to the ? placeholder rather than written into the filter text. The return
  // value tells whether a row was found.
  return m_objStrongbox->Fetch(QStringLiteral("Res_ID = ?"), {lResultID}, strongbox::RESULTS_DATA);
}

bool ResultLookup::fetchTest(int32_t lTestID) {
  return m_objStrongbox->Fetch(QStringLiteral("Tests_ID = ?"), {lTestID}, strongbox::TESTS_AND_TESTRANGES);
}

}  // namespace hostpanel
