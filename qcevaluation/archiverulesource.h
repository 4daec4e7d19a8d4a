#pragma once
// The rules read the result under evaluation through the QC support archive that loaded it.
#include "database/iqcsupportarchive.h"
#include "qcevaluation/iqcrulesource.h"

namespace verdictors {

class ArchiveRuleSource : public IQCRuleSource {
 public:
  explicit ArchiveRuleSource(strongbox::IQCSupportArchive& archive) : m_archive(archive) {}

  double GetResult() override { return m_archive.GetResult(); }
  double GetHighLimit() override { return m_archive.GetHighLimit(); }
  double GetLowLimit() override { return m_archive.GetLowLimit(); }
  std::vector<double> GetZScores(globals::enumRuleType enRuleType) override { return m_archive.GetZScores(enRuleType); }
  int16_t NumOfWithinRun() override { return m_archive.NumOfWithinRun(); }

 private:
  strongbox::IQCSupportArchive& m_archive;
};

}  // namespace verdictors
