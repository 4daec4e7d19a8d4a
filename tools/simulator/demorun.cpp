#include "tools/simulator/demorun.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace analysersim {

namespace {
constexpr int kTSH = 1, kFT4 = 2, kTPSA = 3, kFPSA = 4, kCORT = 5;
constexpr int kLoadChainLength = 19;
constexpr int kTransferPoint = 7;
constexpr int kSampleWindowEnd = 15;
constexpr int kSampleCupCode = 254;
constexpr int kEmptyCode = 255;
constexpr int kEndOfList = 240;
constexpr int kDarkCount = 20;
constexpr int kReagentLevel = 150;

// What goes on the load chain: a sample's cup, or a tube of one of its tests.
struct Entry {
  int sample = -1;  // -1: an empty position
  int test = -1;    // -1: the sample's cup
};

StatusContent idle(int message) {
  StatusContent c;
  for (auto& tube : c.loadChain) tube = {kEndOfList, 0, 0};
  c.reagentLevel = kReagentLevel;
  c.testControl = 255;  // no tube measured in this cycle
  c.darkCount = kDarkCount;
  // Readings inside every band that move a little, so that the proxy never takes them as frozen:
  // luminometer and incubator near 37 degrees, reagent near 23, the rest near 15.5.
  const int wobble = message % 3;
  c.temperatures = std::array<int, 8>{1200 + wobble, 1200 + wobble, 1000, 1400, 13000 + wobble, 4315, 4315 + wobble, 4315};
  return c;
}
}  // namespace

StatusContent DemoRun::idleCycle(int message) { return idle(message); }

DemoRun::DemoRun(int runNumber) : m_run(runNumber < 1 ? 1 : runNumber) {
  const int cupBase = 10 + ((m_run - 1) % 9) * 100;
  // Eight sample sequence numbers for each run: as many as it has samples.
  const int sequenceBase = ((m_run - 1) * 8) % 16000 + 1;
  const QString run = QString::number(m_run);
  auto sample = [&](Kind kind, int index, const QString& accession) {
    Sample s;
    s.kind = kind;
    s.cup = cupBase + index;
    s.sequence = sequenceBase + index;
    s.accession = accession;
    return s;
  };
  Sample adjustor = sample(Kind::Adjustor, 0, QStringLiteral("ADJ-CORT-%1").arg(run));
  adjustor.adjustorId = 9;
  adjustor.tests = {{kCORT, 15, 25, 2, 260000}, {kCORT, 15, 25, 2, 260400}};
  m_samples << adjustor;
  for (int level = 1; level <= 2; ++level) {
    Sample control = sample(Kind::Control, level, QStringLiteral("QC-TSH-L%1-%2").arg(level).arg(run));
    control.controlId = 1;
    control.controlLevel = level;
    // Counts that give doses near the means of the control's two TSH levels (0.5 and 8).
    control.tests = {{kTSH, 11, 21, 0, level == 1 ? 44350 : 702700}};
    m_samples << control;
  }
  const QStringList names{QStringLiteral("Lind"), QStringLiteral("Okafor"), QStringLiteral("Moreau")};
  for (int p = 0; p < 3; ++p) {
    Sample patient = sample(Kind::Patient, 3 + p, QStringLiteral("PAT-%1-%2").arg(run).arg(p + 1));
    patient.lastName = names[p];
    patient.firstName = QStringLiteral("Demo");
    patient.tests = {{kTSH, 11, 21, 0, 30000 + 40000 * p},
                     {kTPSA, 13, 23, 1, 40000 + 60000 * p},
                     {kFPSA, 14, 24, 3, 9000 + 9000 * p}};
    m_samples << patient;
  }
  // A cortisol patient at half the count of the zero calibrator measured above (the mean of its two
  // replicates, 260200): a competitive assay, so the dose lies inside its range. An FT4 patient inside
  // the adults' range, read on the kit's accepted adjustment.
  Sample cortisol = sample(Kind::Patient, 6, QStringLiteral("PAT-%1-4").arg(run));
  cortisol.lastName = QStringLiteral("Haddad");
  cortisol.firstName = QStringLiteral("Demo");
  cortisol.tests = {{kCORT, 15, 25, 2, 130100}};
  m_samples << cortisol;
  Sample thyroxine = sample(Kind::Patient, 7, QStringLiteral("PAT-%1-5").arg(run));
  thyroxine.lastName = QStringLiteral("Novak");
  thyroxine.firstName = QStringLiteral("Demo");
  thyroxine.tests = {{kFT4, 12, 22, 4, 776000}};
  m_samples << thyroxine;
  plan();
}

DemoRun::DemoRun(int runNumber, QList<Sample> samples) : m_run(runNumber < 1 ? 1 : runNumber), m_samples(std::move(samples)) {
  plan();
}

SimulatorOptions DemoRun::quickOptions(int cycleMs) {
  SimulatorOptions options;
  options.cycleMs = cycleMs;
  options.ackTimeoutMs = 300;
  options.carousel = carousel();
  return options;
}

CarouselContent DemoRun::carousel() {
  CarouselContent c;
  for (int k = 0; k < 12; ++k) c.control[k] = 255;
  const std::array<std::pair<int, int>, 5> loaded{{{kTSH, 21}, {kTPSA, 23}, {kCORT, 25}, {kFPSA, 24}, {kFT4, 22}}};
  for (size_t k = 0; k < loaded.size(); ++k) {
    c.control[k] = 1;  // part 1
    c.reagentNumber[k] = loaded[k].first;
    c.reagentLot[k] = loaded[k].second;
  }
  return c;
}

int DemoRun::testCount() const {
  int n = 0;
  for (const Sample& s : m_samples) n += static_cast<int>(s.tests.size());
  return n;
}

void DemoRun::plan() {
  std::deque<Entry> stream;
  for (int s = 0; s < m_samples.size(); ++s) {
    stream.push_back({s, -1});
    for (int t = 0; t < m_samples[s].tests.size(); ++t) stream.push_back({s, t});
  }
  // Empty positions after the last sample push its cup out of the window of the sample being loaded
  // (positions up to kSampleWindowEnd), however few tubes follow it: a sample still in that window is
  // the one being loaded, never complete.
  const int lastTubes = m_samples.isEmpty() ? 0 : static_cast<int>(m_samples.back().tests.size());
  for (int i = 0; i < std::max(12, kSampleWindowEnd - lastTubes); ++i) stream.push_back({});

  // The load chain as the analyser moves it, position 1 first; a tube standing at the transfer point
  // when a message ends goes into the incubator. A cup must never end a message there, so the message
  // that would leave one there carries one entry more.
  std::deque<Entry> chain(kLoadChainLength);
  std::map<int, std::pair<int, int>> loadedAt;  // message -> (sample, test)
  m_messages << idle(0);
  int message = 1;
  while (!stream.empty()) {
    StatusContent c = idle(message);
    int entries = 0;
    auto push = [&](Entry e) {
      chain.push_front(e);
      chain.pop_back();
      const Sample* s = e.sample >= 0 ? &m_samples[e.sample] : nullptr;
      if (!s) {
        c.loadChain[static_cast<size_t>(entries)] = {kEmptyCode, 0, 0};
      } else if (e.test < 0) {
        c.loadChain[static_cast<size_t>(entries)] = {kSampleCupCode, (s->sequence % 64) * 4 + s->cup / 256, s->cup % 256};
        c.sampleSeqOnScreen = s->sequence / 64;
      } else {
        const Test& t = s->tests[e.test];
        c.loadChain[static_cast<size_t>(entries)] = {t.testId, t.testId, t.assayLot};
      }
      ++entries;
    };
    push(stream.front());
    stream.pop_front();
    const auto atTransfer = [&] { return chain[kTransferPoint - 1]; };
    while (atTransfer().sample >= 0 && atTransfer().test < 0 && entries < 8) {
      push(stream.empty() ? Entry{} : stream.front());
      if (!stream.empty()) stream.pop_front();
    }
    const Entry loaded = atTransfer();
    if (loaded.sample >= 0) {
      loadedAt[message] = {loaded.sample, loaded.test};
      c.reagentLocation = m_samples[loaded.sample].tests[loaded.test].carouselPosition;
      chain[kTransferPoint - 1] = Entry{};
    }
    m_messages << c;
    ++message;
  }

  // Each loaded tube goes over into the luminometer and is read a few messages later.
  const int last = loadedAt.empty() ? message : loadedAt.rbegin()->first + kIncubatorSteps + kLuminometerSteps;
  // Two messages more: the events of the last result go out with the next one, its sample's with it.
  while (m_messages.size() <= last + 2) m_messages << idle(static_cast<int>(m_messages.size()));
  for (const auto& [at, tube] : loadedAt) {
    m_messages[at + kIncubatorSteps].lumControl = 255;
    StatusContent& reading = m_messages[at + kIncubatorSteps + kLuminometerSteps];
    const Sample& s = m_samples[tube.first];
    const Test& t = s.tests[tube.second];
    reading.sampleNumber = s.cup;
    reading.sampleSequence = s.sequence;
    reading.assayNumber = t.testId;
    reading.assayLot = t.assayLot;
    reading.reagentLot = t.reagentLot;
    reading.testControl = 0;
    reading.preCount = 500;
    reading.darkCount = kDarkCount;
    for (int k = 0; k < 12; ++k) reading.pmtCounts[static_cast<size_t>(k)] = t.count + kDarkCount + (k % 3) - 1;
  }
  // The probe stands at the position that served each loaded tube; in the other messages at the first.
  for (StatusContent& c : m_messages)
    if (c.reagentLocation < 0) c.reagentLocation = 0;
}

}  // namespace analysersim
