/*
 * Reads the configured language through a temporary data wrapper and configuration, releases the
 * configuration's bindings, then makes it the process language before returning it.
 */
#include "programs/common/readlanguage.h"

#include "configuration/datawrapper.h"
#include "configuration/mainconfig.h"
#include "platform/core/textserver.h"

namespace common {

globals::enumLanguage ReadLanguage() {
  setupdesk::DataWrapper wrapper;
  setupdesk::MainConfig config;
  wrapper.CreateDataMember(setupdesk::CONFIGURATION_ALL, QString());
  config.Init(wrapper.Strongbox());
  const globals::enumLanguage language = config.Language();
  config.DestroyBindingCollection();
  platform::TextServer::setProcessLanguage(language);
  return language;
}

}  // namespace common
