// Manual send, resend and clear: their preconditions, what they queue and write, that clearing takes
// a result out of the queue, and that the grid's row and its pending edit are left alone.
#include "lis/screen/tests/lisscreenfixture.h"

namespace hostpanel::testsupport {
namespace {

// Each test starts with LIS active and sent results hidden, so the control panel and automatic
// sending are already running.
class ControlPanel : public LisScreenFixture {
 protected:
  // The configuration is written before start(), because start() requeries it and only then builds
  // the panel and automatic sending.
  ControlPanel() {
    configure("IC_LISActive = -1, IC_LISHideSent = -1");
    start();
  }
  // Adds a result for sample type 1 with the given status, then overwrites its send count, which
  // decides whether resending applies.
  int32_t result(int status, int sendCount) {
    const int32_t id = addResult(1, status);
    db.execute("UPDATE Results SET Res_LISSendCount = ? WHERE Res_ID = ?", {sendCount, id});
    return id;
  }
};

TEST_F(ControlPanel, SendAndResendQueueByStatusAndSendCountAndHandOverTheWholeQueue) {
  struct Case {
    const char* name;
    int status, sendCount;
    bool zepMode;
    bool bySend, byResend;
  };
  // Send queues a finished result never sent (20, 0), and resend queues one already sent (39, 1).
  // Error and unfinished results go by neither unless maker mode is on: then an unsent 40 goes by
  // send and a sent 19 by resend.
  const Case cases[] = {
      {"finished, never sent", 20, 0, false, true, false},
      {"last finished status, sent once", 39, 1, false, false, true},
      {"error status", 40, 0, false, false, false},
      {"unfinished", 19, 1, false, false, false},
      {"error status in maker mode", 40, 0, true, true, false},
      {"unfinished in maker mode, sent", 19, 2, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure(c.zepMode ? "IC_ZEPModeOn = -1" : "IC_ZEPModeOn = 0");
    const int32_t id = result(c.status, c.sendCount);
    for (bool resend : {false, true}) {
      SCOPED_TRACE(resend ? "resend" : "send");
      // Each round starts with an empty queue and no recorded sends, so a result queued by send
      // cannot count for resend.
      queue().RemoveFromQueue(id);
      command->sends.clear();
      // An empty acknowledgement clears any answer still awaited, so the panel does not hold back
      // this round's send.
      acknowledge({});  // no answer awaited from an earlier case
      const int16_t n = resend ? panel->ReSendTaggedRecords({id}) : panel->SendTaggedRecords({id});
      const bool expected = resend ? c.byResend : c.bySend;
      EXPECT_EQ(n, expected ? 1 : 0);
      EXPECT_EQ(queue().IsQueued(id), expected);
      EXPECT_EQ(command->sends.size(), expected ? 1 : 0);
      EXPECT_EQ(sendTag(id), 0);  // the tag is not touched by sending
    }
  }
}

TEST_F(ControlPanel, CountsEachPickSkipsUnknownIdsAndSendsEverythingQueued) {
  const int32_t earlier = addResult(1, 20);
  queue().AddToQueue(earlier);
  const int32_t a = result(20, 0);
  EXPECT_EQ(panel->SendTaggedRecords({}), 0);
  EXPECT_TRUE(command->sends.isEmpty());
  // Every pick is counted, the repeat of a and its string form included, giving 3. The unknown id
  // 999999 is skipped, and one handover carries the whole queue, the earlier result first.
  EXPECT_EQ(panel->SendTaggedRecords({a, a, 999999, QStringLiteral("%1").arg(a)}), 3);
  EXPECT_EQ(command->sends, (QList<QList<int32_t>>{{earlier, a}}));
  // Catches the thrown error; without a throw it yields an error numbered 0, which fails the check
  // below.
  const platform::Error e = [&] {
    try {
      panel->SendTaggedRecords({QStringLiteral("not a number")});
    } catch (const platform::Error& error) {
      return error;
    }
    return platform::Error(0, {}, {});
  }();
  EXPECT_EQ(e.number(), platform::RuntimeError::TypeMismatch);
  EXPECT_TRUE(e.source().endsWith(" | LISScreenControlPanel::SendTaggedRecords"));
}

TEST_F(ControlPanel, InSessionSendAndResendDoNothingButClearingWorksAndTakesResultsOutOfTheQueue) {
  const int32_t a = result(20, 0), b = result(20, 1);
  queue().AddToQueue(a);
  command->inSession = true;
  EXPECT_EQ(panel->SendTaggedRecords({a}), 0);
  EXPECT_EQ(panel->ReSendTaggedRecords({b}), 0);
  EXPECT_TRUE(command->sends.isEmpty());
  // Both tags are set to -1 first, so the reset to 0 by clearing can be seen.
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID IN (?, ?)", {a, b});
  // The unknown id is not counted, so only the two real results add up to 2.
  EXPECT_EQ(panel->ClearSelectedRecords({a, b, 999999}), 2);
  for (int32_t id : {a, b}) {
    EXPECT_EQ(sendTag(id), 0);
    EXPECT_EQ(db.scalar("SELECT Res_ClearedFromLIS FROM Results WHERE Res_ID = ?", {id}).toInt(), -1);
  }
  EXPECT_TRUE(queued().isEmpty());  // a cleared result is never sent
  command->inSession = false;
  // With the queue emptied by clearing, a retry outside a session returns false and hands nothing
  // over.
  EXPECT_FALSE(panel->RetrySend());
  EXPECT_TRUE(command->sends.isEmpty());
}

TEST_F(ControlPanel, LooksUpPicksWithoutMovingTheGridOrWritingItsPendingEdit) {
  const int32_t shown = result(20, 0), picked = result(20, 1);
  ASSERT_TRUE(wrapper->Fetch(QStringLiteral("Res_ID = %1").arg(shown), RESULTS_DATA));
  resultRow->setCleared(true);  // the user's edit, not saved yet
  EXPECT_EQ(panel->ReSendTaggedRecords({picked}), 1);
  EXPECT_EQ(panel->ClearSelectedRecords({picked}), 1);
  // Picks are looked up apart from the grid, so it stays on its row and the unsaved cleared flag
  // is not written.
  EXPECT_EQ(resultRow->PrimaryKey(), shown);
  EXPECT_EQ(db.scalar("SELECT Res_ClearedFromLIS FROM Results WHERE Res_ID = ?", {shown}).toInt(), 0);
  wrapper->Update(RESULTS_DATA);  // the user saves: now it is written
  EXPECT_EQ(db.scalar("SELECT Res_ClearedFromLIS FROM Results WHERE Res_ID = ?", {shown}).toInt(), -1);
}

TEST_F(ControlPanel, SwitchesAreReadOnceAndASetOnlyChangesThePanel) {
  panel->setLISActive(false);  // before the first get: replaced by the configuration's value
  EXPECT_TRUE(panel->LISActive());
  EXPECT_TRUE(panel->HideSent());
  // After the first read, a set changes only the panel: a later configuration change does not
  // reach it, and the database keeps -1.
  panel->setLISActive(false);
  configure("IC_LISActive = -1");
  EXPECT_FALSE(panel->LISActive());
  configure("IC_LISHideSent = 0");
  EXPECT_TRUE(panel->HideSent());
  EXPECT_EQ(db.scalar("SELECT IC_LISActive FROM VarenluxConfiguration").toInt(), -1);
}

TEST(ControlPanelBeforeInit, CommandsRaiseThroughTheTrail) {
  strongbox::testsupport::StrongboxTestDatabase db;
  // Without Init, clearing raises ObjectVariableNotSet, with the method name as the whole source
  // trail, while RetrySend just returns false.
  LISScreenControlPanel panel(std::make_shared<StandInCommand>());
  try {
    panel.ClearSelectedRecords({1});
    ADD_FAILURE() << "no error";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.number(), platform::RuntimeError::ObjectVariableNotSet);
    EXPECT_EQ(e.source(), " | LISScreenControlPanel::ClearSelectedRecords");
  }
  EXPECT_FALSE(panel.RetrySend());
}

}  // namespace
}  // namespace hostpanel::testsupport
