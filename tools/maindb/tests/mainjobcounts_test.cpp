// What the main job's summary reads of samples left in process and of this run's results never measured:
// samples loaded and not finished are counted whatever run loaded them, those waiting for their cups and
// the finished ones are not; the first of them are named oldest first (a sample without an accession
// number by its record), at most as many as asked; this run's results never measured are those after the
// key whose status is below the finished ones, other than those measured and held for their kit's
// adjustment; this run's samples without an accession number are counted.
#include "tools/maindb/mainjobcounts.h"

#include "schema/testing/testdatafolder.h"

#include <gtest/gtest.h>

namespace {

using maindb::MainJobCounts;
using schema::DatabaseKind;
using schema::testing::TestDataFolder;

qlonglong valueOf(const MainJobCounts::Snapshot& snapshot, const char* key) {
  for (const auto& [name, value] : snapshot.counts)
    if (name == QLatin1String(key)) return value;
  ADD_FAILURE() << "no count " << key;
  return -1;
}

TEST(MainJobCounts, SamplesLeftInProcessAreCountedAndTheFirstNamedAndThisRunsUnmeasuredResultsCounted) {
  TestDataFolder folder(schema::DatabaseCreator::Catalogue::Empty, 45950.25);
  platform::db::Connection& db = folder.open(DatabaseKind::Main);
  const struct {
    const char* accession;
    int status;
    int resultStatus;
  } samples[] = {
      {"PAT-1-1", 20, 20},  // finished
      {"PAT-1-2", 1, 1},    // in process: before the key
      {"PAT-2-1", 0, 0},    // waiting for its cup
      {"", 2, 2},           // in process, no accession number
      {"PAT-2-2", 3, 57},   // in process, its result closed as interrupted
      {"PAT-2-3", 19, 10},  // in process
      {"PAT-2-4", 1, 3},    // in process, its result measured and held for its kit's adjustment
  };
  qlonglong key = 0;
  for (const auto& s : samples) {
    db.Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_AccessionNum) VALUES (1, ?, ?)"),
               {s.status, QString::fromLatin1(s.accession)});
    db.Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_Status) VALUES ((SELECT MAX(Sam_ID) FROM Samples), ?)"),
               {s.resultStatus});
    if (QLatin1String(s.accession) == QLatin1String("PAT-1-2"))
      key = TestDataFolder::scalar(db, QStringLiteral("SELECT MAX(Res_ID) FROM Results")).toLongLong();
  }
  const struct {
    int namedAtMost;
    QStringList named;
  } asked[] = {
      {20, {QStringLiteral("sample PAT-1-2 (record 2)"), QStringLiteral("sample 4 (no accession number)"),
            QStringLiteral("sample PAT-2-2 (record 5)"), QStringLiteral("sample PAT-2-3 (record 6)"),
            QStringLiteral("sample PAT-2-4 (record 7)")}},
      {2, {QStringLiteral("sample PAT-1-2 (record 2)"), QStringLiteral("sample 4 (no accession number)")}},
  };
  for (const auto& a : asked) {
    SCOPED_TRACE(a.namedAtMost);
    const MainJobCounts::Snapshot snapshot = MainJobCounts::read(db, key, a.namedAtMost);
    EXPECT_EQ(valueOf(snapshot, "IN_PROCESS"), 5);
    EXPECT_EQ(valueOf(snapshot, "PENDING"), 1);
    // After the key: the waiting sample's result, the one without an accession and PAT-2-3's; the
    // interrupted one is finished with, and the held one measured, neither unmeasured.
    EXPECT_EQ(valueOf(snapshot, "UNMEASURED_AFTER"), 3);
    EXPECT_EQ(valueOf(snapshot, "INTERRUPTED_AFTER"), 1);
    // After the key, one sample without an accession number.
    EXPECT_EQ(valueOf(snapshot, "NAMELESS_AFTER"), 1);
    EXPECT_EQ(snapshot.inProcess, a.named);
  }
}

}  // namespace
