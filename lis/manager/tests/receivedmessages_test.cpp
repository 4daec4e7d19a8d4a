// The LIS's messages kept before the answer to their last frame: kept on a connection of their own (the
// link's), handled on the manager's in one unit with their row taken off, each once; a handling that
// fails leaves the message kept and nothing of what it stored; what a start finds is in the order kept.
#include "database/factory.h"
#include "database/istrongbox.h"
#include "database/tests/strongboxtestdatabase.h"
#include "lis/manager/receivedmessages.h"
#include "platform/core/error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace hostlink;

namespace {

class KeptMessages : public ::testing::Test {
 protected:
  int rows() { return db.scalar("SELECT COUNT(*) FROM LisMessagesReceived").toInt(); }
  int orders() { return db.scalar("SELECT COUNT(*) FROM LISTests WHERE LISTst_AccessionNum = 'KM-1'").toInt(); }
  // What a handler stores: an order row, on the manager's connection.
  void storeAnOrder() {
    strongbox->GetDBConnection()->Execute(
        QStringLiteral("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_TestName) VALUES ('KM-1', 'TSH')"));
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  std::shared_ptr<strongbox::IStrongbox> strongbox = strongbox::Factory().CreateIStrongbox();
  ReceivedMessages kept{strongbox};
};

TEST_F(KeptMessages, AreKeptAsTheyCameOnTheLinksThreadAndHandledOnceEach) {
  const QList<QByteArray> first{"H|\\^&|||LIS", "P|1|PID-1|||M\xfcller^J\xf6rg", "O|1|KM-1||TSH|R", "L|1|N"};
  const QList<QByteArray> second{"H|\\^&|||LIS", "L|1|N"};
  QList<qint64> keys;
  // On another thread, as the link keeps them: both in one unit.
  std::thread link([&] { keys = kept.keep({first, second}); });
  link.join();
  ASSERT_EQ(keys.size(), 2);
  EXPECT_LT(keys[0], keys[1]);
  const QList<ReceivedMessages::Kept> found = kept.unhandled();
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0].key, keys[0]);
  EXPECT_EQ(found[0].records, first);  // byte for byte, whatever the character set
  EXPECT_EQ(found[1].records, second);

  int ran = 0;
  EXPECT_TRUE(kept.handle(keys[0], [&] {
    ++ran;
    storeAnOrder();
  }));
  // A second handling of the same message (a start that found it, and its delivery) runs nothing.
  EXPECT_FALSE(kept.handle(keys[0], [&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(orders(), 1);
  EXPECT_EQ(rows(), 1);
  ASSERT_EQ(kept.unhandled().size(), 1);
  EXPECT_EQ(kept.unhandled().front().key, keys[1]);
}

TEST_F(KeptMessages, AHandlingThatFailsLeavesTheMessageKeptAndNothingItStored) {
  const qint64 key = kept.keep({{"H|\\^&", "P|1|PID-1", "O|1|KM-1||TSH|R", "L|1|N"}}).front();
  EXPECT_THROW(kept.handle(key,
                           [&] {
                             storeAnOrder();
                             throw std::runtime_error("the disk is full");
                           }),
               std::runtime_error);
  EXPECT_EQ(orders(), 0);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(strongbox->GetDBConnection()->transactionLevel(), 0);
  // Handled later, once.
  EXPECT_TRUE(kept.handle(key, [&] { storeAnOrder(); }));
  EXPECT_EQ(orders(), 1);
  EXPECT_EQ(rows(), 0);
}

}  // namespace
