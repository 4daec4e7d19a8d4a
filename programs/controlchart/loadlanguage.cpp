// LoadLanguage lives apart from the other routines: it is the one that reads the graph data.
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/trendscopefunctions.h"

#include "platform/core/textserver.h"

namespace trendscope {

void LoadLanguage() {
  const GraphDataFactory factory;
  setProgramLanguage(factory.GraphData()->Language());
  platform::TextServer::setProcessLanguage(ProgramLanguage());
}

}  // namespace trendscope
