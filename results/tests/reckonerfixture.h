#pragma once
// A Main on the demo catalogue in a temporary folder (fixed clock), with its error channel watched and
// a recording home screen layer as its holder; helpers that create the rows the result road works on.
#include "results/main.h"
#include "results/tests/errormonitor.h"
#include "results/tests/recordinghomemain.h"

#include "database/tests/strongboxtestdatabase.h"

#include <gtest/gtest.h>

#include <QVariant>
#include <memory>

namespace reckoner::testing {

class ReckonerFixture : public ::testing::Test {
 protected:
  // Demo catalogue ids (see the schema's demo catalogue).
  static constexpr int32_t kTSH = 1, kFT4 = 2, kTPSA = 3, kFPSA = 4, kCORT = 5;
  static constexpr int32_t kKitTSH = 1, kKitFT4 = 2, kKitTPSA = 3, kKitFPSA = 4, kKitCORT = 5, kKitTSHRetired = 6;
  static constexpr double kNow = strongbox::testsupport::StrongboxTestDatabase::kFixedNow;

  ReckonerFixture();
  ~ReckonerFixture() override;

  // A Main made now (for tests that change the catalogue first); replaces the one there.
  void makeMain();

  QVariant scalar(const QString& sql, const QVariantList& parameters = {});
  int execute(const QString& sql, const QVariantList& parameters = {});
  // One column of one row of a table by its key column.
  QVariant column(const QString& table, const QString& column, const QString& keyColumn, int32_t key);
  QVariant result(int32_t resultId, const QString& column) { return this->column("Results", column, "Res_ID", resultId); }
  QVariant sample(int32_t sampleId, const QString& column) { return this->column("Samples", column, "Sam_ID", sampleId); }
  QVariant adjustment(int32_t id, const QString& column) {
    return this->column("AdjustmentHistories", column, "AdjHist_ID", id);
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  std::shared_ptr<platform::IEventChannel> channel;
  ErrorMonitor monitor;
  std::unique_ptr<Main> main;
  std::unique_ptr<RecordingHomeMain> home;
};

}  // namespace reckoner::testing
