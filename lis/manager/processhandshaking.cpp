/*
 * Checks the header of each message from the LIS against the configuration row and builds the
 * header of each message we send. Every step runs inside a trail that tags its failures with this
 * class and the procedure name. The constructor installs its configuration object as the
 * process-wide one. Init must run before any check or build, because both use the wrapper it
 * stores and requery the configuration member it creates.
 */
#include "lis/manager/spacedtrail.h"
#include "lis/manager/processhandshaking.h"

#include "database/datamembers.h"
#include "lis/manager/configurationdata.h"
#include "lis/manager/lismgrdawrapper.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/singletons.h"
#include "lis/manager/utility.h"
#include "platform/astm/recordcodec.h"
#include "platform/astm/recordkeys.h"

namespace hostlink {

namespace {
// Gives every trail of this file the same class name.
template <typename Call>
auto withTrail(const char* procedure, Call&& call) {
  return withSpacedTrail(QStringLiteral("ProcessHandshaking"), procedure, std::forward<Call>(call));
}
}  // namespace

using namespace platform::astm;

namespace {
}  // namespace

ProcessHandshaking::ProcessHandshaking() : m_configuration(std::make_shared<ConfigurationData>()) {
  Singletons::configuration() = m_configuration;
}

ProcessHandshaking::~ProcessHandshaking() {
  m_configuration->DestroyBindingCollection();
  // Only our own: a newer handshaking object may have made the process's object since.
  if (Singletons::configuration() == m_configuration) Singletons::configuration().reset();
}

void ProcessHandshaking::Init(const std::shared_ptr<LISMgrDAWrapper>& objWrapper) {
  withTrail("Init", [&] {
    m_wrapper = objWrapper;
    m_wrapper->CreateDataMember(strongbox::CONFIGURATION_ALL, QString());
    m_configuration->Init(m_wrapper->Strongbox());
  });
}

// Only the first failing check is reported: with a wrong password, a wrong receiver id goes
// unnamed.
bool ProcessHandshaking::ValidateDataReceived(const RecordPtr& dctHeader) {
  return withTrail("ValidateDataReceived", [&] {
    m_wrapper->Requery(strongbox::CONFIGURATION_ALL);
    int32_t failed = 0;
    // Both sides are upper-cased, so letter case never makes a mismatch. The received receiver id
    // must equal our own SenderID, the id the LIS addresses us by.
    if (FindDictionaryItem(HEADER_PASSWORD, dctHeader).toUpper() != m_configuration->Password().toUpper())
      failed = LIS_MGR_ERROR_HEADER_PASSWORD;
    else if (FindDictionaryItem(HEADER_RECEIVER_ID, dctHeader).toUpper() != m_configuration->SenderID().toUpper())
      failed = LIS_MGR_ERROR_HEADER_RECEIVER_ID;
    if (failed == 0) return true;
    // In log mode the listener hears the number and the header still counts as valid. With no
    // listener set, nothing here records the mismatch.
    if (m_configuration->LogMode()) {
      if (m_onMismatch) m_onMismatch(failed);
      return true;
    }
    raiseNumber(failed);
  });
}

RecordPtr ProcessHandshaking::BuildHandshakingData() {
  return withTrail("BuildHandshakingData", [&] {
    // Reads the configuration anew, so a changed sender id or address shows in the very next
    // header.
    m_wrapper->Requery(strongbox::CONFIGURATION_ALL);
    auto header = RecordDictionary::create();
    header->addField(HEADER_DELIMITERS, QStringLiteral("\\^&"));
    header->addField(HEADER_PASSWORD, m_configuration->Password());
    header->addField(HEADER_SENDER_ID, m_configuration->SenderID());
    header->addField(HEADER_RECEIVER_ID, m_configuration->ReceiverID());
    header->addField(HEADER_PARAMETERS, m_configuration->ConnectInfo());
    // Each blank of the address parts two components; the parts' own text is escaped.
    header->addField(HEADER_SENDER_ADDRESS, RecordCodec::joinComponents(m_configuration->Address().split(QLatin1Char(' '))));
    header->addField(HEADER_SENDER_PHONE, m_configuration->Phone());
    header->addField(HEADER_PROCESSING_ID, QStringLiteral("P"));
    header->addField(HEADER_VERSION, QStringLiteral("1"));
    m_lastHeader = header;
    return header;
  });
}

}  // namespace hostlink
