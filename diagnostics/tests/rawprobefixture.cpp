/*
 * Runs the diagnostics window with every prompt handed to the fixture: SetUp swaps each prompt for
 * a lambda that takes scripted answers and files from the front of their queues and records what
 * was asked, told, logged or printed. TearDown unloads the window, settles the queued events and
 * deletions, then clears the log sink and restores the real dialogs, so no later test reaches
 * lambdas that capture this fixture. settle drains a pending print before it processes events.
 */
#include "diagnostics/tests/rawprobefixture.h"

#include "platform/core/settingsstore.h"
#include "platform/core/testing/screenshotfolder.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace rawprobe::testing {

void RawprobeFixture::SetUp() {
  ASSERT_TRUE(dir.isValid());
  // Every test starts from hardware factor 1, PMT multiplier 1.0 and kSerial; a test can call this
  // again to change them.
  setConfiguration(1, 1.0);
  DiagnosticsPrompts& prompts = frmDataT::prompts();
  // The question is recorded before it is answered, so asked also shows questions that got the
  // default Cancel.
  prompts.ask = [this](QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons) {
    asked.push_back({icon, title, text});
    if (answers.empty()) return QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
  };
  // An empty string from the file prompt is what the window gets for a cancelled dialog.
  prompts.chooseFile = [this](bool, const QString&, const QString&) {
    if (files.empty()) return QString();
    const QString file = files.front();
    files.pop_front();
    return file;
  };
  prompts.tellError = [this](const QString&, const QString& text) { toldErrors << text; };
  prompts.tellDone = [this](const QString&, const QString& text) { toldDone << text; };
  prompts.printListing = [this](const reporting::PageModel& model) {
    listings.push_back(model);
    return QStringLiteral("test");
  };
  prompts.printImage = [this](const QImage& image, const QString&) {
    EXPECT_FALSE(image.isNull());
    ++printedImages;
    return QStringLiteral("test");
  };
  platform::ApplicationEventLog::setSink(
      [this](platform::ApplicationEventLog::Type, const QString& text) { eventLog << text; });
}

void RawprobeFixture::TearDown() {
  // Unloading comes first so that the deletion it posts is run by settle while the test prompts
  // are still in place.
  frmDataT::unload();
  settle();
  platform::ApplicationEventLog::setSink({});
  frmDataT::prompts() = DiagnosticsPrompts::dialogs();
}

void RawprobeFixture::setConfiguration(int hardwareFactor, double pmtMultiplier) {
  db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_HardwareFactor = ?, IC_PMTMultiplier = ?, IC_SerialNum = ?"),
             {hardwareFactor, pmtMultiplier, QString::fromLatin1(kSerial)});
}

QString RawprobeFixture::useConfigFile(const QString& folderName, const QString& fileName) {
  const QString folder = dir.filePath(folderName);
  EXPECT_TRUE(QDir().mkpath(folder));
  // The folder is stored with a trailing slash and the returned path joins the same pieces, e.g.
  // ("cfg", "a.hex") gives <dir>/cfg/ and <dir>/cfg/a.hex.
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_DIR"), folder + QLatin1Char('/'));
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_FILE"), fileName);
  return folder + QLatin1Char('/') + fileName;
}

void RawprobeFixture::settle() {
  if (frmDataT* window = frmDataT::loaded()) window->waitForPrint();
  QCoreApplication::processEvents();
  // Deferred deletions are sent explicitly, and the second pass runs whatever those deletions
  // posted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void RawprobeFixture::screenshot(const QString& name) {
  frmDataT* w = frmDataT::loaded();
  ASSERT_NE(w, nullptr);
  const QString path = platform::testing::screenshotPath(QStringLiteral("rawprobe-%1.png").arg(name));
  ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
}

}  // namespace rawprobe::testing
