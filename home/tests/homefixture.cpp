/*
 * Test doubles and fixture helpers for driving a HomeMain as the instrument would. ChannelRecorder
 * filters what a channel carried into error records and printable lines. RecordingReportManager
 * logs each call as a short text, fails a counted number of prints or flushes by raising
 * platform::Error, and holds short patient samples on a page until a flush hands them to
 * samplesWritten. HomeFixture installs makers whose report manager and formatter each new HomeMain
 * receives; makeHome builds and wires the HomeMain, and the remaining helpers publish instrument
 * events on the new-data channel. The helpers build on one another: cycle is a raw message, a
 * reagent volume and screen data, and tubeInLuminometer and moveIntoLuminometer are runs of
 * cycles.
 */
#include "home/tests/homefixture.h"

#include <utility>

#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "reports/ireportmanager.h"

namespace frontdesk::testing {

// Ids come back in the order heard, with repeats kept.
std::vector<int32_t> ChannelRecorder::ids() const {
  std::vector<int32_t> out;
  for (const Heard& h : heard) out.push_back(h.id);
  return out;
}

// Each heard payload is converted before its id is checked; only records whose id is kErrorEventId
// are kept and, given a number, only those whose Number matches.
std::vector<platform::ErrorEventData> ChannelRecorder::errors(std::optional<int32_t> number) const {
  std::vector<platform::ErrorEventData> out;
  for (const Heard& h : heard) {
    const auto error = h.data.value<platform::ErrorEventData>();
    if (h.id == platform::kErrorEventId && (!number || error.Number == *number)) out.push_back(error);
  }
  return out;
}

// The number is printed as unpadded lower-case hex of its unsigned value, so 0x80047A45 gives
// "80047a45 ReportManager [text]" rather than a negative decimal.
QStringList ChannelRecorder::errorLines() const {
  QStringList lines;
  for (const auto& e : errors())
    lines << QStringLiteral("%1 %2 [%3]").arg(QString::number(static_cast<uint32_t>(e.Number), 16), e.Source,
                                              e.AdditionalString);
  return lines;
}

// The call is logged before the check, so a refused call still appears in calls. A wait above 545
// minutes raises even when refuseCycles is false: 546 raises and 545 passes.
void RecordingReportManager::NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) {
  calls << QStringLiteral("cycles %1 %2").arg(nInstrumentCycle).arg(nWaitMinutes);
  if (refuseCycles || nWaitMinutes > 545)
    throw platform::Error(platform::objectError(0x80047A45u), QStringLiteral("ReportManager"), QStringLiteral("PRINTING ERROR"));
}

// A countdown of failures: with refused at 2, the next two calls raise and the third passes,
// leaving it at 0.
void RecordingReportManager::failIfRefused(int& refused) {
  if (refused > 0) {
    --refused;
    throw platform::Error(platform::objectError(0x80047A45u), QStringLiteral("ReportManager"),
                          QStringLiteral("PRINTING ERROR: no space left on device"));
  }
}

// The steps run in a fixed order: log, whilePrinting hook, the one foreign int, the counted
// refusal, then the page. A print that raises therefore never reaches the page, and only
// PatientShort and PatientZEP reports are placed on it.
void RecordingReportManager::PrintReport(globals::enumReportName enReportName, int32_t lRecordID, double, double) {
  calls << QStringLiteral("print %1 %2").arg(enReportName).arg(lRecordID);
  if (whilePrinting) whilePrinting(enReportName, lRecordID);
  if (std::exchange(raiseForeign, false)) throw 42;
  failIfRefused(refusePrints);
  if (enReportName == globals::PatientShort || enReportName == globals::PatientZEP) page.push_back(lRecordID);
}

// On refusal the page is kept, samplesNotWritten hears of it only when it holds samples, and the
// error is rethrown to the caller. On success the page is emptied and samplesWritten hears of it,
// always as PatientShort.
void RecordingReportManager::FlushPatientBuffer() {
  calls << QStringLiteral("flush");
  try {
    failIfRefused(refuseFlushes);
  } catch (const platform::Error& error) {
    // As the writer does: the page keeps its samples, and HomeMain is told why it was not written.
    if (!page.empty() && samplesNotWritten)
      samplesNotWritten(globals::PatientShort, page, docuforge::IReportManager::describeFailure(error.description(), lastFailure));
    throw;
  }
  // The page is emptied before the listener runs, so a flush the listener triggers sees an empty
  // page and reports no sample twice.
  const std::vector<int32_t> written = std::exchange(page, {});
  if (!written.empty() && samplesWritten) samplesWritten(globals::PatientShort, written);
}

// The numeric limit is needed, because HomeMain creation fails when AMBIENT_SYSTEM_HIGH is missing
// or not a number. Each HomeMain made afterwards calls the maker, so reports always points at the
// newest HomeMain's manager.
HomeFixture::HomeFixture() {
  platform::SettingsStore::setValue(QStringLiteral("Temperatures"), QStringLiteral("AMBIENT_SYSTEM_HIGH"),
                                    QStringLiteral("35"));
  HomeReportManagerMaker::Install([this] {
    reports = std::make_shared<RecordingReportManager>();
    return reports;
  });
  HomeResultFormatterMaker::Install([] { return std::make_shared<FakeFormatter>(); });
}

// The HomeMain is torn down while the makers are still installed, and the makers are cleared
// afterwards so that later tests start without them.
HomeFixture::~HomeFixture() {
  if (home) home->DestroyHomeMain();
  home.reset();
  HomeReportManagerMaker::Install({});
  HomeResultFormatterMaker::Install({});
}

// Fresh channels are made on each call, but the errors and screens recorders keep what they heard
// before. Mode is set before EventChannel, so the report manager's cycle count follows this mode
// and not one set later.
void HomeFixture::makeHome(globals::enumInstrumentMode mode, bool printOffThread) {
  if (home) home->DestroyHomeMain();
  home.reset();
  errorChannel = platform::EventChannelFactory::CreateEventChannel();
  screenChannel = platform::EventChannelFactory::CreateEventChannel();
  newDataChannel = platform::EventChannelFactory::CreateEventChannel();
  errorChannel->Subscribe(&errors, platform::kErrorEventId);
  // Only these screen ids are recorded; other screen events go unheard.
  for (int32_t id : {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15}) screenChannel->Subscribe(&screens, id);
  home = std::make_unique<HomeMain>();
  if (printOffThread) home->PrintOffThread();
  home->Mode(mode);
  home->UserID(QStringLiteral("lab"));
  home->EventChannelForErrorMonitor(errorChannel);
  home->EventChannelForScreen(screenChannel);
  home->IPCommand(command);
  home->EventChannel(newDataChannel);
}

// Returns the subscriber's answer, which tests read as whether the event was kept.
bool HomeFixture::publish(instrument::enumNewDataEvent id, QVariant data) { return newDataChannel->Publish(id, data); }

// Every position gets control 255 first; only positions 0 to 2 are then given control 1, a test
// and a lot.
instrument::typeReagentCarousel HomeFixture::demoCarousel() {
  instrument::typeReagentCarousel c;
  for (int i = 0; i < instrument::kCarouselPositions; ++i) c.nReagentControl[i] = 255;
  const int16_t tests[] = {kTSH, kFT4, kCORT};
  const int16_t lots[] = {21, 22, 25};
  for (int i = 0; i < 3; ++i) {
    c.nReagentControl[i] = 1;
    c.nReagentNumber[i] = tests[i];
    c.nReagentLot[i] = lots[i];
  }
  return c;
}

void HomeFixture::carousel(const instrument::typeReagentCarousel& record) {
  publish(instrument::ReagentInfo, QVariant::fromValue(record));
}

// For example, 300 gives 300 % 256 = 44 = 0x2C, and toUpper applies to the whole text, so the
// result is "CD2C STATUS 300".
QString HomeFixture::statusBody(int number) {
  // "CD", the number as two upper-case hex digits (0 to 255, then 0 again), and a text of its own.
  return QStringLiteral("CD%1 status %2").arg(number % 256, 2, 16, QLatin1Char('0')).arg(number).toUpper();
}

void HomeFixture::rawMessage(const QString& text) {
  // The counter is raised before use, so the first text rawMessage makes itself is statusBody(1),
  // "CD01 STATUS 1".
  publish(instrument::RawMessage, QVariant(text.isEmpty() ? statusBody(++m_messagesSent) : text));
}

void HomeFixture::reagentVolume(int16_t location, int16_t level) {
  instrument::typeReagentVolume v;
  v.nReagentLoc = location;
  v.nReagentLevel = level;
  publish(instrument::ReagentVolume, QVariant::fromValue(v));
}

// All load-chain positions are filled with {240, 0, 0} first; the given entries then overwrite the
// leading positions, and positions past the list keep the filler.
bool HomeFixture::screen(const QList<instrument::typeLoadTube>& entries, int16_t lumControl, int16_t whiteIndicator,
                         int16_t controlByte, int16_t seqHi) {
  instrument::typeScreenData s;
  for (int i = 0; i < instrument::kLoadChainPositions; ++i) s.udtLoadChain[i] = {240, 0, 0};
  for (int i = 0; i < entries.size(); ++i) s.udtLoadChain[i] = entries[i];
  s.nLum_Control = lumControl;
  s.nWhiteIndicator = whiteIndicator;
  s.nControl_Byte = controlByte;
  s.nSampleSeqHi = seqHi;
  return publish(instrument::ScreenInfo, QVariant::fromValue(s));
}

void HomeFixture::temperatures(int16_t lum, int16_t inc, int16_t ref35, int16_t ref39, int16_t reagent, int16_t system,
                               int16_t electronics) {
  instrument::typeTempData t;
  t.nLumTemp = lum;
  t.nIncTemp = inc;
  t.n35Temp = ref35;
  t.n39Temp = ref39;
  t.nReagentTemp = reagent;
  t.nInstrumentTemp = system;
  t.nElectTemp = electronics;
  publish(instrument::TempInfo, QVariant::fromValue(t));
}

// Screen data goes last, after the raw text and the reagent volume, with its white indicator,
// control byte and high sequence left at zero.
void HomeFixture::cycle(const QList<instrument::typeLoadTube>& entries, int16_t lumControl, int16_t location,
                        int16_t level) {
  rawMessage();
  reagentVolume(location, level);
  screen(entries, lumControl);
}

// Cup 300 with sequence 4 gives {254, 4*4 + 300/256 = 17, 300 % 256 = 44}. Sequences wrap at 64,
// so 68 encodes the same as 4.
instrument::typeLoadTube HomeFixture::sampleCup(int16_t cup, int16_t sequence) {
  return {254, static_cast<int16_t>((sequence % 64) * 4 + cup / 256), static_cast<int16_t>(cup % 256)};
}

// Test 130, for example, gives a first field of 3.
instrument::typeLoadTube HomeFixture::testTube(int16_t test, int16_t assayLot) {
  // Any code below 127 is a test tube; the test is the assay number.
  return {static_cast<int16_t>(test % 127), test, assayLot};
}

// Dark and pre counts are fixed. Each PMT count is count + 20 + (i % 3) - 1, so a count of 1000
// yields 1019, 1020, 1021, then repeats.
bool HomeFixture::result(int16_t cup, int16_t sequence, int16_t test, int16_t assayLot, int16_t reagentLot,
                         int32_t count) {
  instrument::typeTestResults r;
  r.nSampleNumber = cup;
  r.nSampleSequence = sequence;
  r.nAssayNumber = test;
  r.nAssayLot = assayLot;
  r.nReagentLot = reagentLot;
  r.lDarkCount = 20;
  r.lPreCount = 500;
  for (int i = 0; i < instrument::kPMTCounts; ++i) r.lPMTCount[i] = count + 20 + (i % 3) - 1;
  return publish(instrument::ResultInfo, QVariant::fromValue(r));
}

// Six cycles run before the tube is taken from IncubatorCol index 1; one more cycle with seven
// empty entries follows, and then moveIntoLuminometer starts from position 3.
std::shared_ptr<DisplayTube> HomeFixture::tubeInLuminometer(int16_t cup, int16_t sequence, int16_t test,
                                                            int16_t assayLot, int16_t location) {
  const instrument::typeLoadTube empty{255, 0, 0};
  cycle({sampleCup(cup, sequence), testTube(test, assayLot)}, 0, location);
  for (int i = 0; i < 4; ++i) cycle({empty}, 0, location);
  cycle({empty, empty}, 0, location);
  const std::shared_ptr<DisplayTube> tube = home->IncubatorCol().at(1);
  cycle(QList<instrument::typeLoadTube>(7, empty), 0, location);
  moveIntoLuminometer(3);
  return tube;
}

// The carousel must be published before the first cycle, which carries only filler entries.
void HomeFixture::startRun() {
  carousel(demoCarousel());
  cycle({});
}

// From position p this runs 56 - p plain cycles and then one with lumControl 255: the default of 2
// gives 54 + 1 = 55 cycles.
void HomeFixture::moveIntoLuminometer(int position) {
  // To position 56 one report at a time; the next report turns it to 57 and takes it over.
  for (int i = position; i < 56; ++i) cycle({});
  cycle({}, 255);
}

// now counts days, so 3600 seconds adds 1/24. Calls accumulate, and each one re-fixes the clock.
void HomeFixture::advanceSeconds(double seconds) {
  now += seconds / 86400.0;
  platform::Clock::setFixed(now);
}

}  // namespace frontdesk::testing
