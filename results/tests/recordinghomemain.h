#pragma once
// A stand-in for the home screen layer as result calculation's holder: it records every event in
// order and answers the two call-backs as the home screen layer does: UpdateCorrectedCPSResult inside
// CheckTemperatureHistory (temperature status 0 in recovery mode, else the status of the tube holding
// the result, and no call when no tube holds it) and ProcessRatioTests inside SampleComplete of a
// patient sample.
#include "results/main.h"
#include "results/mainevents.h"

#include <QString>
#include <map>
#include <vector>

namespace reckoner::testing {

struct RecordedEvent {
  enum Kind { CheckTemperatureHistory, ResultComplete, SampleComplete, AdjustmentComplete };
  Kind kind = CheckTemperatureHistory;
  int32_t id = 0;  // result, sample or adjustment id
  int32_t diluentFactorId = 0;
  globals::enumSampleType sampleType = static_cast<globals::enumSampleType>(0);
  uint8_t replicate = 0;
  QString accession;
  int16_t cup = 0;
  globals::typeDoseResult dose;
  int32_t testId = 0;
  int32_t status = 0;

  // "R12/20", "S3/20", "A7", "T12": a compact form for comparing sequences.
  QString brief() const;
};

class RecordingHomeMain : public IMainEvents {
 public:
  explicit RecordingHomeMain(Main& main) : m_main(main) { main.setEventListener(this); }
  ~RecordingHomeMain() override { m_main.setEventListener(nullptr); }

  bool recoveryMode = false;
  // Temperature status of the luminometer tube that holds a result; a result without a tube is not answered.
  std::map<int32_t, globals::enumTempStatus> tubeTemperature;
  // When set, every result is answered with temperature status 0 as if a tube held it.
  bool everyResultHasATube = true;
  // When cleared, a patient sample's completion is recorded without the ratio walk the home screen runs.
  bool walksRatioTests = true;

  std::vector<RecordedEvent> events;
  QStringList briefs() const;
  std::vector<RecordedEvent> ofKind(RecordedEvent::Kind kind) const;

  void CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) override;
  void ResultComplete(globals::typeResultID& udtResultID, QString& sAccession, int16_t& nSampleCup,
                      globals::typeDoseResult& udtResult, int32_t& lTestID, globals::enumStatus& enStatus) override;
  void SampleComplete(globals::typeSampleInfo& udtSampleInfo) override;
  void AdjustmentComplete(int32_t& lAdjustmentHistoryID) override;

 private:
  Main& m_main;
};

}  // namespace reckoner::testing
