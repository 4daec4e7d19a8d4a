#pragma once
// The demonstration run of the analyser: one CORT adjustment (a single-level adjustor, two
// replicates), two TSH controls, three patients with TSH, TPSA and FPSA (whose ratio is defined), a
// cortisol patient and an FT4 patient, played on the demo catalogue.
// It says what the laboratory puts on the worklist before the run (samples, cups, accessions) and
// what the analyser reports, status message by status message: the tubes on the load chain, the
// transfer into the luminometer and each tube's counts. Run number n gives other cups and sample
// sequence numbers than the runs before it, so that every run adds samples of its own.
#include "tools/simulator/analysercontent.h"
#include "tools/simulator/simulatoroptions.h"

#include <QList>
#include <QString>

namespace analysersim {

class DemoRun {
 public:
  enum class Kind { Adjustor, Control, Patient };
  struct Test {
    int testId;
    int assayLot;
    int reagentLot;
    int carouselPosition;
    int count;  // the photomultiplier readings lie around this
  };
  struct Sample {
    Kind kind;
    int cup;
    int sequence;
    QString accession;
    int adjustorId = 0;     // Adjustors row of an adjustor sample
    int controlId = 0;      // Controls row and level of a control sample
    int controlLevel = 0;
    QString lastName, firstName;
    QList<Test> tests;
  };

  explicit DemoRun(int runNumber);
  // A run of the lab's own samples (their cups, sequence numbers and tubes as given), played the same way.
  DemoRun(int runNumber, QList<Sample> samples);

  int number() const { return m_run; }

  const QList<Sample>& samples() const { return m_samples; }
  static CarouselContent carousel();
  // Options of a simulator that plays the run quickly: its carousel, this cycle, a resend after 300 ms.
  static SimulatorOptions quickOptions(int cycleMs);
  // One content per status message, in order; the first one only opens the run.
  const QList<StatusContent>& statusMessages() const { return m_messages; }
  int testCount() const;
  // A cycle of a healthy analyser with nothing on its load chain: every temperature inside its band
  // (moving a little with `message`, as real readings do), no tube measured.
  static StatusContent idleCycle(int message);

  // Incubator steps from loading to the luminometer's entrance, and luminometer steps to the reading.
  static constexpr int kIncubatorSteps = 55;
  static constexpr int kLuminometerSteps = 2;

 private:
  void plan();

  int m_run;
  QList<Sample> m_samples;
  QList<StatusContent> m_messages;
};

}  // namespace analysersim
