#pragma once
// A HomeMain on the demo catalogue in a temporary folder (fixed clock), wired as the host wires it:
// error, screen and new-data channels watched, a recording command interface, report manager and
// result formatter. Helpers publish instrument events on the new-data channel the way the proxy does.
#include "home/homemain.h"

#include "database/tests/strongboxtestdatabase.h"
#include "instrument/datatype.h"
#include "instrument/iipcommand.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace frontdesk::testing {

// Every event a channel carried, in order, with a copy of its data; can refuse them.
class ChannelRecorder : public platform::ISubscriber {
 public:
  struct Heard {
    int32_t id;
    QVariant data;
  };
  std::vector<Heard> heard;
  bool answer = true;
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override {
    heard.push_back({lEventID, vData});
    return answer;
  }
  std::vector<int32_t> ids() const;
  // The error records heard; with a number, only those.
  std::vector<platform::ErrorEventData> errors(std::optional<int32_t> number = std::nullopt) const;
  bool hasError(int32_t number) const { return !errors(number).empty(); }
  QStringList errorLines() const;
  void clear() { heard.clear(); }
};

class RecordingCommand : public instrument::IIPCommand {
 public:
  QStringList lotMessages;
  bool DownloadFile(const QString&) override { return true; }
  instrument::enumIPMode IPMode() const override { return instrument::RUN; }
  bool SetIPMode(instrument::enumIPMode) override { return true; }
  void LotMessage(const QString& sLotMessage) override { lotMessages << sLotMessage; }
  // What the message handler answers of a number it gave up after the stopped host's.
  bool messagesLost = false;
  bool ResumedMessagesLost() const override { return messagesLost; }
};

// Records the calls; short patient samples wait on a page that a flush writes (and tells of), as the
// report writer's do, or that a test writes by calling samplesWritten.
class RecordingReportManager : public IHomeReportManager {
 public:
  QStringList calls;  // "cycles 30 10", "print 3 17", "tick", "flush"
  bool refuseCycles = false;
  int refusePrints = 0;  // the next prints fail as the report writer's do (a full disk): it raises
  bool raiseForeign = false;  // the next print raises something that is no exception (an int)
  // Called in each print after it is recorded, on the thread that prints (a print that takes its time).
  std::function<void(globals::enumReportName, int32_t)> whilePrinting;
  int refuseFlushes = 0;  // the same for the next flushes: the waiting page stays unwritten
  std::vector<int32_t> page;  // the short patient samples waiting
  SamplesWritten samplesWritten;  // what HomeMain is told of written pages
  SamplesNotWritten samplesNotWritten;  // and of pages that could not be written
  void NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) override;
  void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, double, double) override;
  void TimerUpdate() override { calls << QStringLiteral("tick"); }
  void FlushPatientBuffer() override;
  void SetSamplesWritten(SamplesWritten listener) override { samplesWritten = std::move(listener); }
  void SetSamplesNotWritten(SamplesNotWritten listener) override { samplesNotWritten = std::move(listener); }
  PrintBeginning printBeginning;  // what HomeMain is told of prints about to go out
  void SetPrintBeginning(PrintBeginning listener) override { printBeginning = std::move(listener); }
  // What the writer knows of a refused print beyond its description.
  QString lastFailure;
  QString LastFailure() const override { return lastFailure; }
  // Where the writer says its prints went.
  std::optional<reporting::PrintDestination> destination;
  std::optional<reporting::PrintDestination> LastDestination() const override { return destination; }

 private:
  static void failIfRefused(int& refused);
};

class FakeFormatter : public IHomeResultFormatter {
 public:
  void Init(const platform::TextServer&) override {}
  QString FormatResult(int32_t lResultID, bool bDisplayQualOnly) override {
    m_last = lResultID;
    return QStringLiteral("value%1%2").arg(lResultID).arg(bDisplayQualOnly ? QStringLiteral("q") : QString());
  }
  // The units of the result formatted last, as the real formatter answers them.
  QString Units() const override { return QStringLiteral(" units%1").arg(m_last); }

 private:
  int32_t m_last = 0;
};

class HomeFixture : public ::testing::Test {
 protected:
  // Demo catalogue ids.
  static constexpr int16_t kTSH = 1, kFT4 = 2, kCORT = 5;
  static constexpr double kNow = strongbox::testsupport::StrongboxTestDatabase::kFixedNow;

  HomeFixture();
  ~HomeFixture() override;

  // A HomeMain made and wired now (after the test changed the catalogue or the settings).
  // With printOffThread, its prints run on a thread of their own, as the host has them.
  void makeHome(globals::enumInstrumentMode mode = globals::STANDARD_MODE, bool printOffThread = false);

  // New-data events as the proxy publishes them.
  bool publish(instrument::enumNewDataEvent id, QVariant data);
  // The demo carousel: TSH (reagent lot 21) at position 0, FT4 (22) at 1, CORT (25) at 2, the rest empty.
  static instrument::typeReagentCarousel demoCarousel();
  void carousel(const instrument::typeReagentCarousel& record);
  // Without a text, a text of its own for each message, numbered on from the last (the analyser's
  // sequence number makes each differ).
  void rawMessage(const QString& text = QString());
  // The raw text of status message `number`: its sequence number (`number` modulo 256) where the
  // analyser puts it.
  static QString statusBody(int number);
  // How many raw texts rawMessage numbered so far.
  int messagesSent() const { return m_messagesSent; }
  void reagentVolume(int16_t location, int16_t level);
  // Screen data with these load-chain entries (the end marker after them); answers whether it was kept.
  bool screen(const QList<instrument::typeLoadTube>& entries, int16_t lumControl = 0, int16_t whiteIndicator = 0,
              int16_t controlByte = 0, int16_t seqHi = 0);
  void temperatures(int16_t lum, int16_t inc, int16_t ref35 = 1000, int16_t ref39 = 1400, int16_t reagent = 4315,
                    int16_t system = 4315, int16_t electronics = 4315);
  // One status message: raw text, reagent volume (position, level), screen data.
  void cycle(const QList<instrument::typeLoadTube>& entries, int16_t lumControl = 0, int16_t location = 0,
             int16_t level = 150);
  static instrument::typeLoadTube sampleCup(int16_t cup, int16_t sequence = 4);
  static instrument::typeLoadTube testTube(int16_t test, int16_t assayLot);
  // The measured result of a tube as the proxy publishes it (counts near `count`); answers whether it was
  // kept (the analyser's message then answered).
  bool result(int16_t cup, int16_t sequence, int16_t test, int16_t assayLot, int16_t reagentLot, int32_t count);
  // A sample cup and a test tube loaded into the incubator (position 2), the cup out of the window of
  // the sample being loaded and the tube moved on into the luminometer.
  std::shared_ptr<DisplayTube> tubeInLuminometer(int16_t cup, int16_t sequence, int16_t test, int16_t assayLot,
                                                 int16_t location);

  // The carousel read and one cycle run, so that tubes move.
  void startRun();
  // Moves a test tube at this incubator position on until it stands in the luminometer.
  void moveIntoLuminometer(int position = 2);

  QVariant scalar(const QString& sql, const QVariantList& parameters = {}) { return db.scalar(sql, parameters); }
  int execute(const QString& sql, const QVariantList& parameters = {}) { return db.execute(sql, parameters); }
  void advanceSeconds(double seconds);

  strongbox::testsupport::StrongboxTestDatabase db;
  std::shared_ptr<platform::IEventChannel> errorChannel, screenChannel, newDataChannel;
  ChannelRecorder errors, screens;
  std::shared_ptr<RecordingCommand> command = std::make_shared<RecordingCommand>();
  std::shared_ptr<RecordingReportManager> reports;
  std::unique_ptr<HomeMain> home;
  double now = kNow;

 private:
  int m_messagesSent = 0;
};

}  // namespace frontdesk::testing
