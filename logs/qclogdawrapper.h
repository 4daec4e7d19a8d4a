#pragma once
// The host's QC log screen's access to the main database: the QC run list (QC_RUN_DATA, 108) and the
// tests that have QC runs (TESTS_WITH_QC_RUNS, 109), which QCLogData and QCLogTests bind to.
#include "logs/dawrapperbase.h"

namespace tallybook {

class QCLogDAWrapper : public logs::DAWrapperBase {
 public:
  QCLogDAWrapper() : DAWrapperBase(QStringLiteral("QCLogDAWrapper")) {}
};

}  // namespace tallybook
