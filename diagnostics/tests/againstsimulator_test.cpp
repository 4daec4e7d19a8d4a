// The diagnostics window on the new-data channel of the instrument proxy, the proxy on a pseudo-
// terminal with the simulated analyser at its far end: raw counts from status messages saved and read
// back, temperatures, barcode reads and the reagent carousel from known messages, and the
// configuration table loaded from the analyser's message, edited, written and downloaded to it.
#include "diagnostics/tests/hexreadback.h"
#include "diagnostics/tests/rawprobefixture.h"
#include "instrument/tests/proxywiring.h"
#include "platform/serial/commwrapperfactory.h"
#include "tools/simulator/analysersimulator.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using namespace rawprobe;
using namespace rawprobe::testing;
using analysersim::AnalyserSimulator;

namespace {
// How long each wait of the proxy, and each pumping loop of a test, may last before the step
// counts as failed.
constexpr int kPatienceMs = 10000;
// The lot text that the hook sends inside each carousel publication; run waits until the simulator
// has accepted it.
const QString kLot = QStringLiteral("0AA40BA2").repeated(6);

// A simulator with a short cycle and three loaded carousel positions: position k below 3 gets
// control k, reagent number k + 1 and lot 30 + k (position 1 has lot 31); the other nine get
// control 17, reagent 0 and lot 0.
analysersim::SimulatorOptions quickAnalyser() {
  analysersim::SimulatorOptions o;
  o.cycleMs = 20;
  o.ackTimeoutMs = 1500;
  for (int k = 0; k < 12; ++k) {
    o.carousel.control[k] = k < 3 ? k : 17;
    o.carousel.reagentNumber[k] = k < 3 ? k + 1 : 0;
    o.carousel.reagentLot[k] = k < 3 ? 30 + k : 0;
  }
  return o;
}

// A status message whose counts all follow from the sample number: for sample 3, dark count 43,
// pre count 1003 and counts 3000, 3007, up to 3077 for k = 11.
analysersim::StatusContent measured(int sample, int assay) {
  analysersim::StatusContent c;
  c.sampleNumber = sample;
  c.sampleSequence = 100 + sample;
  c.assayNumber = assay;
  c.darkCount = 40 + sample;
  c.preCount = 1000 + sample;
  for (int k = 0; k < 12; ++k) c.pmtCounts[k] = sample * 1000 + 7 * k;
  return c;
}

class AgainstSimulator : public RawprobeFixture {
 protected:
  // The analyser and the proxy as the host wires them, with the diagnostics on the new-data channel.
  void connect(const analysersim::SimulatorOptions& options = quickAnalyser()) {
    sim = std::make_unique<AnalyserSimulator>(options);
    // The proxy's serial link on the simulator's pseudo-terminal, at the settings text
    // "9600,N,8,1".
    wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(platform::serial::CommWrapper::kModeSerialPort);
    wrapper->setPortMode(1);
    wrapper->PortSettings().setDevicePath(sim->devicePath());
    wrapper->PortSettings().setSettingsText(QStringLiteral("9600,N,8,1"));
    ASSERT_TRUE(wrapper->OpenPort()) << wrapper->lastError().toStdString();
    proxy = std::make_unique<instrument::testing::ProxyWiring>(wrapper);
    // The home screen layer's part: the lot message inside the carousel's publication.
    proxy->records.hook = [this](int32_t id, QVariant&) {
      if (id == instrument::ReagentInfo) proxy->command->LotMessage(kLot);
      return true;
    };
    // Every event id from ReagentVolume to CMESSAGE reaches the collab, which routes only the ids
    // it knows and answers true to the rest.
    for (int32_t id = instrument::ReagentVolume; id <= instrument::CMESSAGE; ++id)
      proxy->newDataChannel->Subscribe(&collab, id);
    // Long waits for link answers and downloads, set before InitIPComm starts the link.
    instrument::IPTimings patient;
    patient.linkAnswerWait = std::chrono::milliseconds(kPatienceMs);
    patient.downloadReadyWait = std::chrono::milliseconds(kPatienceMs);
    patient.downloadLineWait = std::chrono::milliseconds(kPatienceMs);
    instrument::IPFactory::setTimings(patient);
    ASSERT_TRUE(proxy->manager->InitIPComm());
  }

  void run() {
    ASSERT_TRUE(proxy->command->SetIPMode(instrument::RUN));
    // Waits for the simulator to accept the lot message that the hook sends inside the carousel's
    // publication.
    ASSERT_TRUE(pumpUntil([&] { return sim->state().lotAccepted == 1; }));
  }

  // Torn down in the reverse order of building: the proxy, which was built on the wrapper, then
  // the port, then the simulator.
  void disconnect() {
    proxy.reset();
    wrapper.reset();
    sim.reset();
  }

  void TearDown() override {
    disconnect();
    RawprobeFixture::TearDown();
  }

  bool pumpUntil(const std::function<bool()>& done) { return wrapper->processUntil(done, kPatienceMs); }

  std::unique_ptr<AnalyserSimulator> sim;
  std::shared_ptr<platform::serial::CommWrapper> wrapper;
  std::unique_ptr<instrument::testing::ProxyWiring> proxy;
};
}  // namespace

TEST_F(AgainstSimulator, RawCountsFromStatusMessagesAreSavedAndReadBack) {
  // The selection comes before the link, so the window is loaded and takes the very first result
  // records.
  collab.setSelection(QStringLiteral("PMTCOUNT-V"));
  connect();
  run();
  // Sample 3 carries assay 99, which the name lookup does not find: its row shows "None".
  for (int sample : {1, 2, 3}) sim->queueStatus(measured(sample, sample == 3 ? 99 : 1));
  ASSERT_TRUE(pumpUntil([&] { return window() && window()->dataRows().size() == 3; }));
  const QList<QStringList> rows = window()->dataRows();
  EXPECT_EQ(rows[0][0], QStringLiteral("1"));
  EXPECT_EQ(rows[0][1], QStringLiteral("TSH"));
  EXPECT_EQ(rows[1][3], QStringLiteral("2039"));  // 2000 + 7 * 5.5, rounded
  EXPECT_EQ(rows[2][1], QStringLiteral("None"));
  // Column 7 holds the dark count (40 + 3 for sample 3) and column 20 the last count (3000 + 7 *
  // 11 = 3077).
  EXPECT_EQ(rows[2][7], QStringLiteral("43"));
  EXPECT_EQ(rows[2][20], QStringLiteral("3077"));
  screenshot(QStringLiteral("simulator-rawcounts"));

  // The name carries the view's extension, since Retrieve takes only such a file.
  const QString path = dir.filePath(QStringLiteral("run.PCT"));
  files = {path};
  window()->cmdSave_Click();
  // ShowFrame sets the view up anew with an empty grid, so the rows seen after Retrieve come from
  // the file alone.
  window()->ShowFrame();
  ASSERT_TRUE(window()->dataRows().isEmpty());
  files = {path};
  window()->cmdRetrieve_Click();
  EXPECT_EQ(window()->dataRows(), rows);
}

TEST_F(AgainstSimulator, ViewsOfTheCarouselTemperaturesAndBarcodes) {
  collab.setSelection(QStringLiteral("RBCODE-V"));
  connect();
  run();
  // No pumping is needed here: run waited for the lot, which the hook sends inside the carousel's
  // publication, so the reagent view is already filled.
  EXPECT_EQ(window()->visibleFrame(), QStringLiteral("fraReagent"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblPart(0)")), QStringLiteral("A"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblName(1)")), QStringLiteral("FT4"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblLot(1)")), QStringLiteral("31"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblPart(2)")), QStringLiteral("C"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblName(2)")), QStringLiteral("TPSA"));
  // Position 5 has no reagent and shows "Empty".
  EXPECT_EQ(window()->labelText(QStringLiteral("lblName(5)")), QStringLiteral("Empty"));
  screenshot(QStringLiteral("simulator-reagents"));

  collab.setSelection(QStringLiteral("TEMPS-V"));
  analysersim::StatusContent warm;
  // luminometer, incubator, 35, 39, reagent, ambient, instrument, electronics
  warm.temperatures = std::array<int, 8>{2001, 2999, 1000, 3000, 4867, 5420, 4868, 5000};
  sim->queueStatus(warm);
  // Waits until the luminometer label leaves "N/A", the text it shows before a reading arrives.
  ASSERT_TRUE(pumpUntil([&] { return window()->labelText(QStringLiteral("lblLumTemp")) != QStringLiteral("N/A"); }));
  EXPECT_EQ(window()->visibleFrame(), QStringLiteral("fraTemp"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblLumTemp")), QStringLiteral("37.01"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblMainTemp")), QStringLiteral("39.00"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblReagTemp")), QStringLiteral("16.00"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblAmbientTemp")), QStringLiteral("16.01"));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblAmbElecTemp")), QStringLiteral("16.51"));
  // The main carousel's 39.00 lies outside its normal range 36.0 - 38.0: marked; the others are not.
  for (const char* name : {"lblLumTemp", "lblMainTemp", "lblReagTemp", "lblAmbientTemp", "lblAmbElecTemp"}) {
    const QLabel* reading = window()->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(reading, nullptr) << name;
    EXPECT_EQ(reading->property("outsideRange").toBool(), QByteArray(name) == "lblMainTemp") << name;
  }
  screenshot(QStringLiteral("simulator-temperatures"));

  // Equal reference readings: the window stays open and shows what it can.
  analysersim::StatusContent flat = warm;
  // The two reference readings are now equal, both 1000: the luminometer label turns "N/A" while
  // the reagent reading 16.00 is still shown, and the window stays open.
  flat.temperatures = std::array<int, 8>{2001, 2999, 1000, 1000, 4867, 5420, 4868, 5000};
  sim->queueStatus(flat);
  ASSERT_TRUE(pumpUntil([&] { return window()->labelText(QStringLiteral("lblLumTemp")) == QStringLiteral("N/A"); }));
  EXPECT_EQ(window()->labelText(QStringLiteral("lblReagTemp")), QStringLiteral("16.00"));

  collab.setSelection(QStringLiteral("BCODE-V"));
  analysersim::StatusContent chain;
  chain.loadChain[0] = {254, 1, 17};
  chain.loadChain[1] = {16, 5, 3};
  chain.loadChain[2] = {251, 0, 0};
  chain.loadChain[3] = {240, 0, 0};
  sim->queueStatus(chain);
  // Waits for at least three lines, then expects exactly three for the four load chain entries.
  ASSERT_TRUE(pumpUntil([&] { return window()->barcodeLines().size() >= 3; }));
  EXPECT_EQ(window()->barcodeLines(), (QStringList{"Bad Barcode", "Test (Assay) Tube\t\tCORT\tLot Number: 3 Dil Number: 254",
                                                   "Sample Cup Number\t273"}));
  screenshot(QStringLiteral("simulator-barcodes"));
  // The barcode reads have not closed the window.
  EXPECT_NE(window(), nullptr);
}

TEST_F(AgainstSimulator, ConfigurationTableLoadedEditedWrittenAndDownloaded) {
  // The configuration file's place, set in the settings by the fixture; Save writes there.
  const QString path = useConfigFile(QStringLiteral("analyser.cfg"), QStringLiteral("Table.hex"));
  // ADJUST holds ADJ, so the view is TABLE; R only sets the mode, so the window appears once the
  // analyser sends its configuration message.
  collab.setSelection(QStringLiteral("ADJUST-R"));
  connect();
  run();
  analysersim::ConfigContent content;
  // Step i is 100 * i + 3 and extra i is 5 * i modulo 256: row 1 shows 103, row 49 shows 245.
  for (int i = 0; i < 64; ++i) {
    content.steps[i] = 100 * i + 3;
    content.extra[i] = (i * 5) % 256;
  }
  sim->sendConfiguration(content);
  ASSERT_TRUE(pumpUntil([&] { return window() && window()->isVisible(); }));
  QTableWidget* grid = window()->configGrid();
  EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("103"));
  EXPECT_EQ(grid->item(49, 2)->text(), QString::number(49 * 5 % 256));
  EXPECT_EQ(window()->configTable().step(55), 0);  // positions beyond the grid are not taken

  // Moving the current cell puts the input text into the cell just left: 8191 goes to row 7's step
  // when (7, 2) is entered, and 254.6 to its extra, rounded to 255, when (8, 1) is.
  grid->setCurrentCell(7, 1);
  window()->configInput()->setText(QStringLiteral("8191"));
  grid->setCurrentCell(7, 2);
  window()->configInput()->setText(QStringLiteral("254.6"));
  grid->setCurrentCell(8, 1);
  EXPECT_EQ(grid->item(7, 1)->text(), QStringLiteral("8191"));
  EXPECT_EQ(grid->item(7, 2)->text(), QStringLiteral("255"));
  screenshot(QStringLiteral("simulator-configtable"));

  window()->cmdSave_Click();
  // A null window means an error closed it; the told messages are printed with the failure.
  ASSERT_NE(window(), nullptr) << toldErrors.join(QLatin1Char('\n')).toStdString();
  const ConfigTable& table = window()->configTable();
  EXPECT_EQ(table.step(7), 8191);
  EXPECT_EQ(table.extra(7), 255);
  // Two separate HEX readers must both read the written file as the table's image.
  EXPECT_EQ(readBack(HexTool::Objcopy, path), expectedImage(table));
  EXPECT_EQ(readBack(HexTool::SrecCat, path), expectedImage(table));
  const QList<QByteArray> written = fileContent(path).split('\n');

  // The analyser takes the file at its next start, as one of its downloads.
  disconnect();
  connect();
  ASSERT_TRUE(proxy->command->DownloadFile(path));
  QList<QByteArray> expected;
  // Splitting at LF leaves each line's CR and an empty last piece; both are dropped to compare
  // with the lines the simulator received.
  for (const QByteArray& line : written)
    if (!line.isEmpty()) expected << line.chopped(1);  // without CR LF
  EXPECT_EQ(sim->state().downloadedLines, expected);
  // Six data records and the two closing records.
  EXPECT_EQ(expected.size(), 8);
}
