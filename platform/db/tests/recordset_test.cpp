#include "platform/db/recordset.h"

#include "platform/db/dberror.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

namespace platform::db {
namespace {

using testing::TestDatabase;

TEST(RecordsetSmoke, OpensWalksAndUpdatesAJoin) {
  TestDatabase db;
  auto c = db.main();
  c->Execute("INSERT INTO Samples (Sam_AccessionNum) VALUES ('A1')");
  c->Execute("INSERT INTO PatientSamples (PS_SamplesID, PS_LName) VALUES (1, 'Smith')");
  Recordset rs(c);
  rs.Open("SELECT PatientSamples.*, Samples.* FROM PatientSamples, Samples WHERE PatientSamples.PS_SamplesID = "
          "Samples.Sam_ID",
          CursorType::Keyset, LockType::Optimistic);
  ASSERT_FALSE(rs.IsEOF());
  EXPECT_EQ(rs.value("ps_lname").toString(), "Smith");
  EXPECT_EQ(rs.fieldNames().first(), "PS_ID");
  rs.setValue("Sam_AccessionNum", "B2");
  rs.Update();
  EXPECT_EQ(c->scalar("SELECT Sam_AccessionNum FROM Samples").toString(), "B2");
}

}  // namespace
}  // namespace platform::db
