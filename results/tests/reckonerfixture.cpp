/*
 * Sets up each test's world: an error monitor subscribed to a new event channel, a Main handed
 * that channel, and a RecordingHomeMain registered as Main's listener. The SQL helpers go straight
 * to the test database, not through Main.
 */
#include "results/tests/reckonerfixture.h"

namespace reckoner::testing {

ReckonerFixture::ReckonerFixture() : channel(platform::EventChannelFactory::CreateEventChannel()) {
  channel->Subscribe(&monitor, platform::kErrorEventId);
  makeMain();
}

ReckonerFixture::~ReckonerFixture() {
  // home goes first because its destructor calls setEventListener(nullptr) on Main, so Main must
  // still be alive at that point.
  home.reset();
  main.reset();
}

void ReckonerFixture::makeMain() {
  // The old listener is dropped before the old Main for the same reason as in the destructor. This
  // lets makeMain replace a Main that already exists.
  home.reset();
  main.reset();
  main = std::make_unique<Main>();
  // Main publishes its errors on the fixture's channel, so they reach the monitor subscribed in
  // the constructor.
  main->EventChannelForErrorMonitor(channel);
  home = std::make_unique<RecordingHomeMain>(*main);
}

QVariant ReckonerFixture::scalar(const QString& sql, const QVariantList& parameters) {
  return db.scalar(sql, parameters);
}

int ReckonerFixture::execute(const QString& sql, const QVariantList& parameters) { return db.execute(sql, parameters); }

QVariant ReckonerFixture::column(const QString& table, const QString& column, const QString& keyColumn, int32_t key) {
  // Table and column names are pasted into the text and only the key is bound. For example,
  // column("Results", "Res_Status", "Res_ID", 7) runs SELECT Res_Status FROM Results WHERE Res_ID
  // = ? with 7.
  return db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, keyColumn), {key});
}

}  // namespace reckoner::testing
