#pragma once
// The diagnostics window against the demo databases (hardware factor, serial number and tests set by
// the test), its dialogs answered by the test and its error messages, event log entries and
// print-outs kept for the test to read. The window is unloaded after each test.
#include "database/tests/strongboxtestdatabase.h"
#include "diagnostics/frmdatat.h"
#include "diagnostics/getdatacollab.h"
#include "platform/core/applicationeventlog.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>

namespace rawprobe::testing {

struct Asked {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

class RawprobeFixture : public ::testing::Test {
 protected:
  static constexpr const char* kSerial = "VL1000-00042";

  void SetUp() override;
  void TearDown() override;

  void setConfiguration(int hardwareFactor, double pmtMultiplier);
  // Points CONFIG_DIR and CONFIG_FILE at a file of the test's folder; answers its path.
  QString useConfigFile(const QString& folderName, const QString& fileName);
  // Runs the posted calls (the error messages) and the deletions of unloaded windows.
  static void settle();
  // The window as an image in the screenshot folder, for a person to look at.
  static void screenshot(const QString& name);

  frmDataT* window() const { return frmDataT::loaded(); }

  strongbox::testsupport::StrongboxTestDatabase db;
  QTemporaryDir dir;
  GetDataCollab collab;
  // Answers of the next questions, in order; a question without an answer gets Cancel.
  std::deque<QMessageBox::StandardButton> answers;
  std::vector<Asked> asked;
  // Files the next file dialogs choose, in order; none left means Cancel.
  std::deque<QString> files;
  QStringList toldErrors;
  QStringList toldDone;
  QStringList eventLog;
  std::vector<reporting::PageModel> listings;
  int printedImages = 0;
};

}  // namespace rawprobe::testing
