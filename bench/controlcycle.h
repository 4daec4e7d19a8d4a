#pragma once
// What the whole-cycle benchmarks share: a TSH level-1 control made pending as the worklist and the
// tube's entry into the incubator leave it, the analyser's status message that measures it, and the
// analyser's line with the instrument proxy and its channels, whose events are counted.
#include <QFile>
#include <QVariant>
#include <array>
#include <cstdint>
#include <cstdio>

#include "bench/resultroad.h"
#include "home/homemain.h"
#include "instrument/ipfactory.h"
#include "platform/core/eventchannel.h"
#include "platform/db/connection.h"
#include "platform/serial/commwrapperfactory.h"
#include "tools/simulator/analysercontent.h"
#include "tools/simulator/demorun.h"
#include "tools/simulator/messageencoder.h"

namespace controlcycle {

constexpr int kControlCount = 44350;  // a TSH level-1 dose near its mean

// A pending control sample of TSH level 1 with its result; answers its sample id.
inline int32_t pendingControl(platform::db::Connection& c, int sequence) {
  c.Execute("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_SeqNum) VALUES (2, 1, ?, ?)",
            {resultroad::cupOf(sequence), sequence});
  const int32_t sampleId = c.scalar("SELECT last_insert_rowid()").toInt();
  c.Execute("INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) VALUES (?, 1, 1)", {sampleId});
  c.Execute("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_TestUnitLot, Res_ReplicateNum) "
            "VALUES (?, 1, 2, 1, 11, 1)",
            {sampleId});
  c.Execute("INSERT INTO ControlLevelResults (CLR_ResultsID) VALUES (last_insert_rowid())");
  return sampleId;
}

// Status message `message` measuring the control of `sequence` (or, not `measured`, reading no tube).
inline analysersim::StatusContent statusWithResult(int sequence, int message, bool measured = true) {
  analysersim::StatusContent s;
  for (auto& tube : s.loadChain) tube = {240, 0, 0};
  s.reagentLevel = 150;
  s.temperatures = std::array<int, 8>{1200 + message % 3, 1200, 1000, 1400, 13000, 4315, 4315 + message % 5, 4315};
  s.sampleNumber = static_cast<int16_t>(resultroad::cupOf(sequence));
  s.sampleSequence = sequence;
  s.assayNumber = 1;
  s.assayLot = 11;
  s.reagentLot = 21;
  s.darkCount = 20;
  s.preCount = 500;
  for (int k = 0; k < 12; ++k) s.pmtCounts[static_cast<size_t>(k)] = kControlCount + 20 + (k % 3) - 1;
  if (!measured) s.testControl = 255;  // no tube read in this cycle
  return s;
}

// Counts the events it hears; with VL_BENCH_SHOW_ERRORS set, lists the error events on standard error.
class CountedEvents : public platform::ISubscriber {
 public:
  bool OnPublisherEvent(int32_t, QVariant& data) override {
    ++heard;
    if (qEnvironmentVariableIsSet("VL_BENCH_SHOW_ERRORS") && data.canConvert<platform::ErrorEventData>()) {
      const auto e = data.value<platform::ErrorEventData>();
      std::fprintf(stderr, "%08x %s [%s]\n", static_cast<unsigned>(e.Number), qPrintable(e.Source),
                   qPrintable(e.AdditionalString));
    }
    return true;
  }
  int heard = 0;
};

// The analyser's line on two files of the data folder: what the analyser sends is appended to one and
// read by the instrument proxy at once; its error, screen and new-data channels count their events.
class AnalyserLine {
 public:
  explicit AnalyserLine(const QString& stem) : m_input(stem + QStringLiteral("/from-analyser")) {
    const QString output = stem + QStringLiteral("/to-analyser");
    for (const QString& path : {m_input, output}) QFile(path).open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(platform::serial::CommWrapper::kModeTestFiles);
    m_wrapper->setTestInputFile(m_input);
    m_wrapper->setTestOutputFile(output);
    m_wrapper->OpenPort();
    errors->Subscribe(&errorCount, platform::kErrorEventId);
    for (int32_t id : {1, 2, 3, 4}) screen->Subscribe(&screenCount, id);
    m_manager = m_factory.CreateManager();
    m_manager->setErrorChannel(errors);
    m_manager->setNewDataChannel(newData);
    m_manager->setCommWrapper(m_wrapper);
    command = m_factory.CreateCommand();
  }
  ~AnalyserLine() { m_manager->DestroyGlobals(); }
  AnalyserLine(const AnalyserLine&) = delete;
  AnalyserLine& operator=(const AnalyserLine&) = delete;

  // The home screen layer on this line, in run mode, once the analyser has read its carousel.
  void connect(frontdesk::HomeMain& home) {
    home.EventChannelForErrorMonitor(errors);
    home.EventChannelForScreen(screen);
    home.IPCommand(command);
    home.EventChannel(newData);
    command->SetIPMode(instrument::RUN);
    feed(analysersim::MessageEncoder::carouselMessage(analysersim::DemoRun::carousel()));
  }
  void feed(const QByteArray& bytes) {
    QFile f(m_input);
    f.open(QIODevice::WriteOnly | QIODevice::Append);
    f.write(bytes);
    f.close();
    m_wrapper->processInput();
  }

  std::shared_ptr<platform::IEventChannel> errors = platform::EventChannelFactory::CreateEventChannel();
  std::shared_ptr<platform::IEventChannel> screen = platform::EventChannelFactory::CreateEventChannel();
  std::shared_ptr<platform::IEventChannel> newData = platform::EventChannelFactory::CreateEventChannel();
  CountedEvents errorCount, screenCount;
  std::shared_ptr<instrument::IIPCommand> command;

 private:
  QString m_input;
  std::shared_ptr<platform::serial::CommWrapper> m_wrapper;
  instrument::IPFactory m_factory;
  std::shared_ptr<instrument::IIPManager> m_manager;
};

}  // namespace controlcycle
