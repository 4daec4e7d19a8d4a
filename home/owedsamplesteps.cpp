#include "home/owedsamplesteps.h"

#include "globals/varenluxglobals.h"
#include "platform/db/connection.h"

namespace frontdesk {

OwedSampleSteps::Steps OwedSampleSteps::decide(const Facts& facts) {
  Steps steps;
  if (!facts.stored || !facts.patient) {
    steps.dropDebt = facts.onRecord;
    return steps;
  }
  if (!facts.finished) return steps;
  steps.ratio = !facts.ratioDone;
  steps.followup = !facts.followupDone;
  steps.dropDebt = facts.onRecord;
  return steps;
}

OwedSampleSteps::Facts OwedSampleSteps::read(platform::db::Connection& db, int32_t sampleId) {
  Facts facts;
  auto sample = db.prepareCached(QStringLiteral("SELECT Sam_Type, Sam_Status FROM Samples WHERE Sam_ID = ?"));
  sample->bindAll({sampleId});
  if (sample->step()) {
    facts.stored = true;
    facts.patient = sample->value(0).toInt() == globals::SAMPLE_PATIENT;
    facts.finished = sample->value(1).toInt() == globals::STATUS_FINISHED;
  }
  auto debt = db.prepareCached(QStringLiteral(
      "SELECT EXISTS (SELECT 1 FROM RatioResults WHERE RR_SampleID = ?1 AND RR_ID > SSD_LastRatioResult), "
      "EXISTS (SELECT 1 FROM Samples WHERE Sam_LinkToSampleID = ?1 AND Sam_ID > SSD_LastSample) "
      "FROM SampleStepsDue WHERE SSD_SamplesID = ?1 ORDER BY SSD_ID DESC LIMIT 1"));
  debt->bindAll({sampleId});
  if (debt->step()) {
    facts.onRecord = true;
    facts.ratioDone = debt->value(0).toBool();
    facts.followupDone = debt->value(1).toBool();
  }
  return facts;
}

std::vector<int32_t> OwedSampleSteps::owed(platform::db::Connection& db) {
  std::vector<int32_t> samples;
  auto query = db.prepareCached(QStringLiteral("SELECT SSD_SamplesID FROM SampleStepsDue ORDER BY SSD_ID"));
  while (query->step()) samples.push_back(query->value(0).toInt());
  return samples;
}

std::vector<int32_t> OwedSampleSteps::settle(platform::db::Connection& db, const std::vector<int32_t>& samples,
                                             const Host& host) {
  std::vector<int32_t> done;
  for (const int32_t sampleId : samples) {
    const Steps steps = decide(read(db, sampleId));
    const uint64_t failuresBefore = host.failures();
    // In the order the sample's event always had them.
    if (steps.followup) host.followup(sampleId);
    if (steps.ratio) host.ratio(sampleId);
    if (steps.ratio || steps.followup) done.push_back(sampleId);
    if (steps.dropDebt && host.failures() == failuresBefore)
      db.Execute(QStringLiteral("DELETE FROM SampleStepsDue WHERE SSD_SamplesID = ?"), {sampleId});
  }
  return done;
}

}  // namespace frontdesk
