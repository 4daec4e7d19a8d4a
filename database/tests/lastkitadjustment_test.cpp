// The kit's adjustment made last is one rule: the stored queries written from it (the worklist's kit
// status, the adjustment report's previous slope) choose what it chooses, on a kit whose adjustments
// were stamped by a clock that was ahead and then put right, so that the order of the stamps is the
// reverse of the order of making.
#include "database/factory.h"
#include "database/iwlsupportarchive.h"
#include "database/lastkitadjustment.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/clock.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/storedquery.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace strongbox;

namespace {

class LastKitAdjustmentRule : public ::testing::Test {
 protected:
  LastKitAdjustmentRule() {
    const double today = std::floor(platform::Clock::now());
    // Kit 1 (TSH 2401): accepted with the clock ten days ahead, then accepted and set measuring with the
    // clock right.
    ahead = add(10, 1.20, today + 10);
    accepted = add(10, 1.30, today - 5);
    measuring = add(2, 1.0, today - 6);
  }

  int32_t add(int status, double slope, double stamp) {
    db.execute("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_Slope, "
               "AdjHist_CalibrationDate, AdjHist_TimeCreated) VALUES (1, ?, ?, ?, ?)",
               {status, slope, stamp, stamp});
    return db.scalar("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories").toInt();
  }
  // The column of the adjustment the rule chooses among `among` for kit 1.
  QVariant chosen(LastKitAdjustment::Among among, const char* column) {
    return db.scalar(QStringLiteral("SELECT %1 FROM AdjustmentHistories WHERE %2")
                         .arg(QLatin1String(column), LastKitAdjustment::condition(among)),
                     {1});
  }

  testsupport::StrongboxTestDatabase db;
  int32_t ahead = 0, accepted = 0, measuring = 0;
};

}  // namespace

TEST_F(LastKitAdjustmentRule, TheStampsRunAgainstTheOrderOfMaking) {
  EXPECT_GT(db.scalar("SELECT AdjHist_CalibrationDate FROM AdjustmentHistories WHERE AdjHist_ID = ?", {ahead}).toDouble(),
            db.scalar("SELECT AdjHist_CalibrationDate FROM AdjustmentHistories WHERE AdjHist_ID = ?", {accepted}).toDouble());
  EXPECT_EQ(chosen(LastKitAdjustment::Among::Any, "AdjHist_ID").toInt(), measuring);
  EXPECT_EQ(chosen(LastKitAdjustment::Among::Accepted, "AdjHist_ID").toInt(), accepted);
}

TEST_F(LastKitAdjustmentRule, TheWorklistsKitStatusIsThatOfTheAdjustmentMadeLast) {
  const LookupDictionary kits = Factory().CreateWLSupportArchive()->KitLotNumbers(1);
  EXPECT_EQ(kits.Item("1").toStringList(),
            (QStringList{"2401", chosen(LastKitAdjustment::Among::Any, "AdjHist_CalibrationStatus").toString()}));
  EXPECT_EQ(kits.Item("1").toStringList().value(1), "2");
}

TEST_F(LastKitAdjustmentRule, TheReportsPreviousSlopeIsThatOfTheAcceptedAdjustmentMadeLastBeforeIt) {
  const auto connection = platform::db::Connection::open(db.mainPath());
  const auto previous = [&](int32_t adjustment) {
    const auto rows = platform::db::StoredQuery::open(connection, QStringLiteral("qryTestPrevSlope"),
                                                      {QStringLiteral("TSH"), 2401, adjustment});
    return rows->value(QStringLiteral("PreviousAdjustment")).toDouble();
  };
  EXPECT_DOUBLE_EQ(previous(measuring), chosen(LastKitAdjustment::Among::Accepted, "AdjHist_Slope").toDouble());
  EXPECT_DOUBLE_EQ(previous(measuring), 1.30);
  EXPECT_DOUBLE_EQ(previous(accepted), 1.20);
}
