/*
 * Test helpers that register samples, controls and adjustors in the database, order results for
 * them, and replay synthetic instrument measurements through the main result path. Registration
 * writes the sample first and then patches its sequence and link rows, so ordering can read the
 * stored sample type back. countForDose and doseOf convert between dose and raw count using the
 * kit's four-parameter logistic curve, so a test can predict what a replayed count should yield.
 */
#include "results/tests/replayfixture.h"

#include "platform/compute/dosecalculator.h"

#include <cmath>

namespace reckoner::testing {

using namespace globals;

int32_t ReplayFixture::registerSample(enumSampleType type, int16_t sequence, int16_t cup, const QString& accession) {
  const int32_t sampleId = db.addSample(type, STATUS_IN_PROCESS, cup, accession);
  // The sequence number is set by a separate update after the sample row exists.
  execute("UPDATE Samples SET Sam_SeqNum = ? WHERE Sam_ID = ?", {sequence, sampleId});
  return sampleId;
}

int32_t ReplayFixture::registerControl(int32_t controlId, int level, int16_t sequence, int16_t cup) {
  // The accession is built from the cup, e.g. cup 3 gives "CTL-3".
  const int32_t sampleId = registerSample(SAMPLE_CONTROL, sequence, cup, QStringLiteral("CTL-%1").arg(cup));
  execute("UPDATE ControlLevelSamples SET CLS_ControlsID = ?, CLS_LevelNum = ? WHERE CLS_SamplesID = ?",
          {controlId, level, sampleId});
  return sampleId;
}

int32_t ReplayFixture::registerAdjustor(int32_t adjustorId, int32_t kitId, int16_t sequence, int16_t cup, int replicates) {
  const int32_t sampleId = registerSample(SAMPLE_ADJUSTOR, sequence, cup, QStringLiteral("ADJ-%1").arg(cup));
  execute("UPDATE AdjustorSamples SET AS_AdjustorsID = ? WHERE AS_SamplesID = ?", {adjustorId, sampleId});
  // One result is ordered per replicate; zero or fewer replicates orders none.
  for (int i = 0; i < replicates; ++i) order(sampleId, kitId);
  return sampleId;
}

int32_t ReplayFixture::order(int32_t sampleId, int32_t kitId, enumStatus status) {
  // The type is read back from the stored sample so the result matches how it was registered.
  const auto type = static_cast<enumSampleType>(sample(sampleId, "Sam_Type").toInt());
  return main->CreateResult(sampleId, kitId, unitLotOf(kitId), type, status).lResultID;
}

QVariantMap ReplayFixture::record(const Measurement& m) {
  QVariantList counts;
  // All 12 PMT slots get the same count.
  for (int i = 0; i < 12; ++i) counts << m.count;
  return {{"lPreCount", m.preCount},   {"lDarkCount", m.darkCount}, {"nSampleNumber", m.cup},
          {"nSampleSequence", m.sequence}, {"nControl", m.control}, {"nAssayNumber", m.assay},
          {"nAssayLot", m.assayLot},   {"nReagentLot", m.reagentLot}, {"lPMTCount", counts}};
}

void ReplayFixture::replay(const std::vector<Measurement>& measurements) {
  for (const Measurement& m : measurements) {
    QVariant data = record(m);
    main->InstrumentDataRetrieval(data);
  }
}

platform::compute::KitCurve ReplayFixture::curveOf(int32_t kitId) {
  const auto p = [&](const char* column) { return this->column("Kits", column, "Kits_ID", kitId).toDouble(); };
  return platform::compute::KitCurve(platform::compute::KitCurve::Form::FourParameterLogistic, p("Kits_P1"), p("Kits_P2"),
                                     p("Kits_P3"), p("Kits_P4"));
}

int32_t ReplayFixture::countForDose(int32_t kitId, double slope, double intercept, double dose) {
  // Scales the curve signal into a count, e.g. signal 1000, slope 2, intercept 50 gives 2050.
  return static_cast<int32_t>(std::lround(curveOf(kitId).signal(dose) * slope + intercept));
}

double ReplayFixture::doseOf(int32_t kitId, int32_t count, double slope, double intercept, double dilution) {
  // Inverts countForDose: count 2050 with slope 2 and intercept 50 maps back to signal 1000 before
  // the curve gives a dose, which is then multiplied by the dilution.
  return curveOf(kitId).dose((count - intercept) / slope) * dilution;
}

}  // namespace reckoner::testing
