// The result upload end to end: finished results in the database, the Factory's command object with
// the real upload, the record layer and the LIS simulator on a pseudo-terminal. The manager books each
// acknowledged result (clears the send tag, counts the send) as the acknowledgement arrives; the test
// books what it hands on unbooked as the LIS screen layer does, so that what the LIS holds can be
// compared with what the workstation believes it sent.
#include "database/factory.h"
#include "formatting/tests/formattertestdatabase.h"
#include "lis/manager/lastframeswent.h"
#include "lis/manager/resultbooking.h"
#include "lis/manager/tests/lislinefixture.h"
#include "platform/astm/recorddictionary.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace hostlink;
using namespace hostlink::testsupport;
using platform::astm::RecordDictionary;
using platform::astm::RecordPtr;

namespace {

class UploadSession : public LisLineFixture {
 protected:
  // Only the upload is real here; the order side is not asked.
  UploadSession() : LisLineFixture({}) {
    db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = 1");
    recorder.onEvent = [this](const Recorder::Event& e) {
      if (e.id != LIS_MGR_EVENT_SUCCESSFUL_SENDS) return;
      const RecordPtr sent = RecordDictionary::recordIn(e.data);
      for (const auto& [key, item] : *sent) {
        // The manager books what it can itself, and sends nothing owed no more; the rest is the
        // receiver's to book.
        if (item.toString() == QLatin1String(ResultBooking::kNotOwed)) continue;
        if (item.toString() != QLatin1String(ResultBooking::kBooked))
          db.execute("UPDATE Results SET Res_LISSendTag = 0, Res_LISSendCount = Res_LISSendCount + 1 WHERE Res_ID = ?",
                     {std::get<int32_t>(key)});
        ++booked[std::get<int32_t>(key)];
      }
    };
  }

  // A finished patient result of its own sample "<accession>", tagged for the LIS.
  int32_t finished(const QString& accession, double dose, int32_t kit = 1) {
    const int32_t sample = db.addSample(1, 20, 3, accession);
    db.execute("UPDATE PatientSamples SET PS_Identifier = ?, PS_LName = 'Smith' WHERE PS_SamplesID = ?",
               {"PID-" + accession, sample});
    const int32_t id = db.addResult(sample, kit, 20);
    db.execute("UPDATE Results SET Res_CalcAnswer = ?, Res_RatioFlag = 255, Res_AdjustmentHistoriesID = 8, "
               "Res_TimeAnalyzed = ?, Res_TimeCreated = ?, Res_TotalDilution = 1, Res_LISSendTag = -1 "
               "WHERE Res_ID = ?",
               {dose, typesetter::testsupport::kAnalysed, typesetter::testsupport::kNow, id});
    return id;
  }

  QList<int32_t> tagged() {
    QList<int32_t> out;
    const int count = db.scalar("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0").toInt();
    for (int i = 0; i < count; ++i)
      out << db.scalar("SELECT Res_ID FROM Results WHERE Res_LISSendTag <> 0 ORDER BY Res_ID LIMIT 1 OFFSET ?", {i})
                 .toInt();
    return out;
  }

  // One send of the ids, as the LIS screen would start it (`askedAgain`: a resend a person asked for);
  // true when the send ended with event 8.
  bool sendAndWait(const QList<int32_t>& list, bool askedAgain = false) {
    recorder.events.clear();
    auto request = ids(list);
    if (askedAgain)
      for (const int32_t id : list) request->Replace(platform::astm::RecordKey(id), QString::fromLatin1(ResultBooking::kAskedAgain));
    command->SendResults(request);
    const bool ended = pumpUntil(
        [&] {
          return (recorder.ids().contains(LIS_MGR_EVENT_SUCCESSFUL_SENDS) || recorder.ids().contains(LIS_MGR_EVENT_ERROR)) &&
                 !command->InSessionFlag();
        },
        60000);
    EXPECT_TRUE(ended);
    // Let the LIS finish what it took before it is looked at (a fault may still wait for the next send).
    EXPECT_TRUE(pumpUntil([&] { return sim.state().lineQuiet; }, 15000));
    return recorder.ids().contains(LIS_MGR_EVENT_SUCCESSFUL_SENDS);
  }

  QMap<int32_t, int> booked;
};

TEST_F(UploadSession, TheManagerBooksWhatTheLisAcknowledgedBeforeItsEventLeavesTheManagersThread) {
  command->StartLIS(channel);
  const int32_t first = finished("B1", 2.5);
  const int32_t second = finished("B2", 3.0);
  // What the database says when the event reaches this thread: a host that stops before it arrives
  // must not find the results still tagged.
  QMap<int32_t, QString> atEvent;
  const auto booker = recorder.onEvent;
  recorder.onEvent = [&](const Recorder::Event& e) {
    if (e.id == LIS_MGR_EVENT_SUCCESSFUL_SENDS)
      for (const auto& [key, item] : *RecordDictionary::recordIn(e.data)) {
        const int32_t id = std::get<int32_t>(key);
        atEvent[id] = QStringLiteral("%1 tag %2 count %3")
                          .arg(item.toString())
                          .arg(db.scalar("SELECT Res_LISSendTag FROM Results WHERE Res_ID = ?", {id}).toInt())
                          .arg(db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {id}).toInt());
      }
    booker(e);
  };
  ASSERT_TRUE(sendAndWait({first, second}));
  const QString booked = QStringLiteral("%1 tag 0 count 1").arg(QLatin1String(ResultBooking::kBooked));
  EXPECT_EQ(atEvent, (QMap<int32_t, QString>{{first, booked}, {second, booked}}));
  // Booked once: the receiver does not count them again.
  EXPECT_EQ(db.scalar("SELECT SUM(Res_LISSendCount) FROM Results WHERE Res_ID IN (?, ?)", {first, second}).toInt(), 2);
  EXPECT_TRUE(tagged().isEmpty());
}

// The host hears of an acknowledgement late (its thread busy while results go on finishing) and asks for
// a second send of the same results before the first's event reached it. The database answers the
// manager: what the LIS acknowledged is neither sent again nor booked twice, and the answer names it as
// owed nothing; a result still owed in the same request goes. A resend a person asks for goes and is
// counted again.
TEST_F(UploadSession, ASendCrossingTheAcknowledgementOfItsResultsSendsNoneOfThemAgain) {
  command->StartLIS(channel);
  const int32_t a = finished("X1", 1.5), b = finished("X2", 2.5);
  recorder.events.clear();
  command->SendResults(ids({a, b}));
  // Booked on the manager's thread; its event waits for this thread, which handles none meanwhile.
  ASSERT_TRUE(sim.waitFor([](const lissim::SimulatorState& s) { return s.results.size() == 2; }, 60000));
  QElapsedTimer waited;
  waited.start();
  while (command->InSessionFlag() && waited.elapsed() < 60000) QThread::msleep(5);
  ASSERT_FALSE(command->InSessionFlag());
  ASSERT_TRUE(recorder.events.isEmpty());
  const int32_t c = finished("X3", 3.5);
  command->SendResults(ids({a, b, c}));
  ASSERT_TRUE(pumpUntil(
      [&] {
        return recorder.ids().count(LIS_MGR_EVENT_SUCCESSFUL_SENDS) == 2 && !command->InSessionFlag() &&
               sim.state().lineQuiet;
      },
      60000));
  QMap<QString, int> arrived;
  for (const auto& r : sim.state().results) ++arrived[r.specimen];
  EXPECT_EQ(arrived, (QMap<QString, int>{{"X1", 1}, {"X2", 1}, {"X3", 1}}));
  for (const int32_t id : {a, b, c})
    EXPECT_EQ(db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {id}).toInt(), 1) << id;
  QMap<int32_t, QString> answer;
  for (const auto& [key, item] : *RecordDictionary::recordIn(recorder.events.last().data))
    answer[std::get<int32_t>(key)] = item.toString();
  EXPECT_EQ(answer, (QMap<int32_t, QString>{{a, ResultBooking::kNotOwed}, {b, ResultBooking::kNotOwed},
                                            {c, ResultBooking::kBooked}}));
  EXPECT_TRUE(tagged().isEmpty());

  // Nothing of a request owed: no message at all, the answer alone.
  const int messages = sim.state().messagesTaken;
  ASSERT_TRUE(sendAndWait({a, c}));
  EXPECT_EQ(sim.state().messagesTaken, messages);
  EXPECT_EQ(RecordDictionary::recordIn(recorder.events.last().data)->Count(), 2);

  // A person asks for X1 again.
  ASSERT_TRUE(sendAndWait({a}, true));
  arrived.clear();
  for (const auto& r : sim.state().results) ++arrived[r.specimen];
  EXPECT_EQ(arrived.value("X1"), 2);
  EXPECT_EQ(db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {a}).toInt(), 2);
}

TEST_F(UploadSession, FinishedResultsReachTheLisWithValuesFlagsRangesAndStatus) {
  command->StartLIS(channel);
  const int32_t normal = finished("U1", 2.5);
  const int32_t high = finished("U2", 5.0);
  const int32_t low = finished("U3", 0.2);
  const int32_t above = finished("U4", 250.0);
  const int32_t below = finished("U5", 0.004);
  ASSERT_TRUE(sendAndWait({normal, high, low, above, below}));
  EXPECT_EQ(booked.keys(), (QList<int32_t>{normal, high, low, above, below}));
  EXPECT_TRUE(tagged().isEmpty());
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{});

  struct Expected {
    const char* specimen;
    const char* value;
    const char* flags;
  };
  const Expected expected[] = {{"U1", "2.50", "N"}, {"U2", "5.00", "H"}, {"U3", "0.200", "L"},
                               {"U4", "100", ">"},  {"U5", "0.0100", "<"}};
  const QList<lissim::DeliveredResult> delivered = sim.state().results;
  ASSERT_EQ(delivered.size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].specimen);
    EXPECT_EQ(delivered[i].specimen, expected[i].specimen);
    EXPECT_EQ(delivered[i].patientId, QStringLiteral("PID-") + expected[i].specimen);
    EXPECT_EQ(delivered[i].test, "TSH");
    EXPECT_EQ(delivered[i].value, expected[i].value);
    EXPECT_EQ(delivered[i].units, "mIU/L");
    EXPECT_EQ(delivered[i].flags, expected[i].flags);
    EXPECT_EQ(delivered[i].ranges, "0.400 to 4.00^0.0100 to 100");
    EXPECT_EQ(delivered[i].status, "F");
  }

  // Sent again (the lab asks for it): the LIS is told it is a correction.
  ASSERT_TRUE(sendAndWait({high}, true));
  ASSERT_EQ(sim.state().results.size(), 6);
  EXPECT_EQ(sim.state().results.last().specimen, "U2");
  EXPECT_EQ(sim.state().results.last().status, "R");
  EXPECT_EQ(booked.value(high), 2);
}

// A message's results are noted as sent and unanswered before its last frame goes; the LIS's answer
// books them and takes the note off. A last frame the LIS takes but never answers leaves its result
// tagged and noted: the LIS may hold it, and a new start names it and leaves it to be sent again (the LIS
// gets it twice rather than never). Where the
// note cannot be written the last frame is held back: the LIS takes nothing, the result stays tagged,
// the reason reaches the error event, and it goes once later.
TEST_F(UploadSession, TheLastFrameGoesOnlyOnceItsResultsAreNotedAndTheAnswerSettlesTheNote) {
  command->StartLIS(channel);
  const auto notes = [&] { return db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered").toInt(); };
  const int32_t first = finished("N1", 1.0);
  ASSERT_TRUE(sendAndWait({first}));
  EXPECT_EQ(booked.value(first), 1);
  EXPECT_EQ(notes(), 0);
  const int framesPerMessage = sim.state().framesAccepted;
  ASSERT_GT(framesPerMessage, 1);

  // The LIS takes the last frame and answers nothing: the message fails, its result tagged and noted.
  const int32_t unanswered = finished("N2", 2.0);
  sim.injectFault(lissim::Fault::Hangup, framesPerMessage);
  sendAndWait({unanswered});
  EXPECT_EQ(tagged(), QList<int32_t>{unanswered});
  EXPECT_EQ(notes(), 1);
  ASSERT_TRUE(sim.waitFor([](const lissim::SimulatorState& s) { return s.results.size() == 2; }, 15000));
  recorder.events.clear();
  command->StartLIS(channel);  // started again: named, still tagged, and sent again
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_ERROR));
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_NOTE_UNANSWERED_SENT_AGAIN});
  EXPECT_EQ(tagged(), QList<int32_t>{unanswered});
  EXPECT_EQ(notes(), 0);
  ASSERT_TRUE(sendAndWait({unanswered}));
  EXPECT_EQ(booked.value(unanswered), 1);
  EXPECT_TRUE(tagged().isEmpty());

  // The note cannot be written: the last frame never goes.
  const int32_t held = finished("N3", 3.0);
  db.execute("ALTER TABLE ResultsSentUnanswered RENAME TO ResultsSentUnansweredAway");
  const int taken = sim.state().messagesTaken;
  sendAndWait({held});
  EXPECT_FALSE(booked.contains(held));
  EXPECT_EQ(sim.state().messagesTaken, taken);
  EXPECT_EQ(tagged(), QList<int32_t>{held});
  bool reasonSaid = false;
  for (const Recorder::Event& e : recorder.events)
    if (e.id == LIS_MGR_EVENT_ERROR)
      reasonSaid = reasonSaid || e.data.value<typeErrorInfo>().AdditionalString.contains("ResultsSentUnanswered");
  EXPECT_TRUE(reasonSaid);
  db.execute("ALTER TABLE ResultsSentUnansweredAway RENAME TO ResultsSentUnanswered");

  ASSERT_TRUE(sendAndWait({held}));
  EXPECT_TRUE(tagged().isEmpty());
  EXPECT_EQ(notes(), 0);
  QStringList atTheLis;
  for (const lissim::DeliveredResult& d : sim.state().results) atTheLis << d.specimen;
  EXPECT_EQ(atTheLis, (QStringList{"N1", "N2", "N2", "N3"}));
}

// A result whose message's last frame went unanswered keeps that message's note while it is sent again:
// a later message that never reaches its last frame (the LIS falls silent half way) takes off only its own
// note, so a start after a stop still says the LIS may hold the result twice, and the LIS line's log says
// why. Another result first noted by the later message has its note taken off.
TEST_F(UploadSession, AMessageThatLeavesAResultOutTakesOffOnlyItsOwnNoteOfIt) {
  command->StartLIS(channel);
  const auto noted = [&](int32_t id) {
    return db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered WHERE RSU_ResultsID = ?", {id}).toInt();
  };
  const auto listed = [&](int32_t id) {
    QSet<int32_t> went;
    LastFramesWent(db.mainPath()).read(went);
    return went.contains(id);
  };
  const int32_t probe = finished("M0", 1.0);
  ASSERT_TRUE(sendAndWait({probe}));
  const int framesPerMessage = sim.state().framesAccepted;
  const int32_t mayBeHeld = finished("M1", 2.0);
  sim.injectFault(lissim::Fault::Hangup, framesPerMessage);
  sendAndWait({mayBeHeld});
  ASSERT_EQ(noted(mayBeHeld), 1);
  ASSERT_TRUE(listed(mayBeHeld));

  // Sent again beside a new result, in a message of at least two frames more; the LIS takes its first
  // frame only, so its last frame never goes.
  const int32_t fresh = finished("M2", 3.0);
  sim.injectFault(lissim::Fault::Hangup, 1);
  sendAndWait({mayBeHeld, fresh});
  EXPECT_EQ(tagged(), (QList<int32_t>{mayBeHeld, fresh}));
  EXPECT_EQ(noted(mayBeHeld), 1);
  EXPECT_TRUE(listed(mayBeHeld));
  EXPECT_EQ(noted(fresh), 0);
  EXPECT_FALSE(listed(fresh));

  command->ShutdownLIS();
  recorder.events.clear();
  command->StartLIS(channel);
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_ERROR));
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_NOTE_UNANSWERED_SENT_AGAIN});
  EXPECT_EQ(recorder.events.first().data.value<typeErrorInfo>().AdditionalString,
            QStringLiteral("result %1 of sample M1").arg(mayBeHeld));
  ASSERT_TRUE(sendAndWait(tagged()));
  EXPECT_TRUE(tagged().isEmpty());
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered").toInt(), 0);
}

// A host that stopped between a message's last frame and the LIS's answer left its results noted: the
// next start books none of them. Those still tagged stay tagged and go once when sent again; the LIS
// line's log names each with why, and a note names those whose last frame went (the LIS may get them
// twice). A noted result that was booked or untagged since is only taken off the note.
TEST_F(UploadSession, AStartSendsAgainTheResultsAStoppedHostLeftUnansweredAndNamesThem) {
  QTemporaryDir logDir;
  ASSERT_TRUE(logDir.isValid());
  const QString lisLog = logDir.filePath(QStringLiteral("LIS.log"));
  platform::SettingsStore::setValue("Paths", "PATH_TO_LISLOG", lisLog);
  db.execute("UPDATE VarenluxConfiguration SET IC_LISDiagnostics = -1");
  const int32_t left = finished("S1", 1.0);
  const int32_t bookedSince = finished("S2", 2.0);
  const int32_t neverWent = finished("S3", 3.0);
  db.execute("UPDATE Results SET Res_LISSendTag = 0, Res_LISSendCount = 1 WHERE Res_ID = ?", {bookedSince});
  db.execute("INSERT INTO ResultsSentUnanswered (RSU_ResultsID) VALUES (?), (?), (?)", {left, bookedSince, neverWent});
  LastFramesWent went(db.mainPath());
  ASSERT_TRUE(went.add({left, bookedSince}));
  command->StartLIS(channel);
  ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_ERROR));
  EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_NOTE_UNANSWERED_SENT_AGAIN});
  EXPECT_EQ(recorder.events.first().data.value<typeErrorInfo>().AdditionalString,
            QStringLiteral("result %1 of sample S1").arg(left));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered").toInt(), 0);
  EXPECT_FALSE(QFile::exists(went.path()));
  EXPECT_EQ(tagged(), (QList<int32_t>{left, neverWent}));
  EXPECT_EQ(db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {left}).toInt(), 0);
  EXPECT_EQ(db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {bookedSince}).toInt(), 1);
  EXPECT_EQ(db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {neverWent}).toInt(), 0);
  EXPECT_TRUE(sim.state().results.isEmpty());
  QFile log(lisLog);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString lines = QString::fromLocal8Bit(log.readAll());
  const QString why = QStringLiteral(" is sent again: the host stopped before the LIS acknowledged its message (%1)");
  EXPECT_TRUE(lines.contains(QStringLiteral("result %1 of sample S1").arg(left) +
                             why.arg("its last frame went out unanswered: the LIS may receive it twice")))
      << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("result %1 of sample S3").arg(neverWent) + why.arg("its last frame never went out")))
      << lines.toStdString();
  EXPECT_FALSE(lines.contains(QStringLiteral("sample S2"))) << lines.toStdString();

  ASSERT_TRUE(sendAndWait(tagged()));
  EXPECT_TRUE(tagged().isEmpty());
  QStringList atTheLis;
  for (const lissim::DeliveredResult& d : sim.state().results) atTheLis << d.specimen;
  EXPECT_EQ(atTheLis, (QStringList{"S1", "S3"}));
}

// A result sent again after an earlier message of it went (and the LIS did not take it): its new note
// first takes it off the list, so a stop before the new message's last frame goes names it as never gone
// (the LIS cannot have it from that message).
TEST_F(UploadSession, AResultSentAgainIsNotTakenAsGoneByAnEarlierMessagesListing) {
  const int32_t id = finished("R1", 1.0);
  LastFramesWent went(db.mainPath());
  ASSERT_TRUE(went.add({id}));
  ResultBooking booking(strongbox::Factory().CreateIStrongbox());
  booking.noteSentUnanswered({id});
  const QList<ResultBooking::Unanswered> settled = booking.settleUnanswered();
  ASSERT_EQ(settled.size(), 1);
  EXPECT_EQ(settled.first().resultId, id);
  EXPECT_FALSE(settled.first().lastFrameWent);
  EXPECT_EQ(tagged(), QList<int32_t>{id});
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered").toInt(), 0);
}

// The note of a message going meets the database's write lock held for longer than a connection waits
// for it, by a holder that does nothing with this file meanwhile (the host's thread in the middle of a unit
// whose other writes wait on a slow disk). Held by this program's own connection, the note is made once the
// holder lets go, and the message goes on; held by another program, or once a stop was asked, it is given
// up after one wait, noting nothing, with why.
struct LockHolder {
  const char* name;
  bool ofThisProgram;
  bool stopAsked;
  bool noted;
};

class NoteBehindALock : public UploadSession, public ::testing::WithParamInterface<LockHolder> {};

TEST_P(NoteBehindALock, WaitsForTheHostsOwnHolderOnlyAndNeverPastAStop) {
  const LockHolder c = GetParam();
  const int32_t id = finished("L1", 1.0);
  std::shared_ptr<platform::db::Connection> own;
  sqlite3* foreign = nullptr;
  if (c.ofThisProgram) {
    own = platform::db::Connection::open(db.mainPath());
    own->BeginTrans();
  } else {
    // Opened past the observing file system, as another program's connection is.
    ASSERT_EQ(sqlite3_open_v2(db.mainPath().toUtf8().constData(), &foreign, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(foreign, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  std::atomic<bool> done{false};
  std::optional<QString> error;
  std::thread noting([&] {
    try {
      ResultBooking booking(strongbox::Factory().CreateIStrongbox());
      booking.noteSentUnanswered({id}, [&] { return c.stopAsked; });
    } catch (const platform::Error& e) {
      error = e.description();
    }
    done = true;
  });
  // Held past one whole wait of the note's connection, then let go (unless the note ended first).
  QElapsedTimer held;
  held.start();
  while (!done && held.elapsed() < platform::db::Connection::kDefaultBusyTimeoutMs + 1500) QThread::msleep(20);
  if (own) own->RollbackTrans();
  if (foreign) {
    sqlite3_exec(foreign, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(foreign);
  }
  noting.join();
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered WHERE RSU_ResultsID = ?", {id}).toInt(), c.noted ? 1 : 0);
  if (c.noted) {
    EXPECT_EQ(error, std::nullopt) << error->toStdString();
  } else {
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("database is locked"))) << error->toStdString();
    EXPECT_TRUE(error->contains(c.ofThisProgram ? QStringLiteral("a connection of this program") : QStringLiteral("another program")))
        << error->toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, NoteBehindALock,
                         ::testing::Values(LockHolder{"TheHostsOwnThread", true, false, true},
                                           LockHolder{"TheHostsOwnThreadAfterAStop", true, true, false},
                                           LockHolder{"AnotherProgram", false, false, false}),
                         [](const ::testing::TestParamInfo<LockHolder>& info) { return std::string(info.param.name); });

// The host stops (its LIS link's shutdown cancels the calls on the line, once the stop's budget is spent)
// while a message of results is in hand: the LIS holds its answer to the last frame, or the LIS has turned
// the line away and the link waits to ask again. Nothing is booked without the LIS's answer and no error says
// the LIS was unavailable or that the message did not get through: it is the host stopping. The result
// stays tagged and noted, so the next start sends it again, naming it as one the LIS may receive twice
// only where its last frame went.
struct StopInHand {
  const char* name;
  lissim::Fault fault;
  bool lastFrameWent;
};

class StopWithAMessageInHand : public UploadSession, public ::testing::WithParamInterface<StopInHand> {};

TEST_P(StopWithAMessageInHand, LeavesItOwedToTheNextStartAndReportsNoFailureOfTheLis) {
  const StopInHand c = GetParam();
  command->StartLIS(channel);
  const int32_t inHand = finished("H1", 1.0);
  sim.injectFault(c.fault);
  recorder.events.clear();
  command->SendResults(ids({inHand}));
  ASSERT_TRUE(pumpUntil(
      [&] {
        const lissim::SimulatorState s = sim.state();
        return c.lastFrameWent ? s.replyHeld : s.enquiriesSeen > 0;
      },
      60000));
  command->ShutdownLIS();
  EXPECT_TRUE(recorder.errorNumbers().isEmpty());
  EXPECT_FALSE(recorder.ids().contains(LIS_MGR_EVENT_SUCCESSFUL_SENDS));
  EXPECT_FALSE(booked.contains(inHand));
  EXPECT_EQ(tagged(), QList<int32_t>{inHand});
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered WHERE RSU_ResultsID = ?", {inHand}).toInt(), 1);
  QSet<int32_t> listed;
  LastFramesWent(db.mainPath()).read(listed);
  EXPECT_EQ(listed.contains(inHand), c.lastFrameWent);

  if (c.lastFrameWent) {
    sim.releaseHeldReply();
    ASSERT_TRUE(sim.waitFor([](const lissim::SimulatorState& s) { return !s.replyHeld; }, 15000));
  }
  command->StartLIS(channel);
  if (c.lastFrameWent) {
    ASSERT_TRUE(pumpUntilEvent(LIS_MGR_EVENT_ERROR));
    EXPECT_EQ(recorder.errorNumbers(), QList<int32_t>{LIS_MGR_NOTE_UNANSWERED_SENT_AGAIN});
  }
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ResultsSentUnanswered").toInt(), 0);
  ASSERT_TRUE(sendAndWait(tagged()));
  EXPECT_EQ(booked.value(inHand), 1);
  EXPECT_TRUE(tagged().isEmpty());
  QStringList atTheLis;
  for (const lissim::DeliveredResult& d : sim.state().results) atTheLis << d.specimen;
  EXPECT_EQ(atTheLis, c.lastFrameWent ? (QStringList{"H1", "H1"}) : (QStringList{"H1"}));
}

INSTANTIATE_TEST_SUITE_P(Stops, StopWithAMessageInHand,
                         ::testing::Values(StopInHand{"TheLisHoldsItsAnswer", lissim::Fault::HoldReply, true},
                                           StopInHand{"TheLisTurnedTheLineAway", lissim::Fault::Busy, false}),
                         [](const ::testing::TestParamInfo<StopInHand>& info) { return std::string(info.param.name); });

// The list of gone last frames: whole lines only (a write a kill cut short names no result it did not
// finish), each result forgotten as it is noted again, the file gone once empty.
TEST(LastFramesWentFile, HoldsWhatWentAndOnlyWholeLines) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  LastFramesWent went(dir.filePath(QStringLiteral("VARENLUX1000.db")));
  EXPECT_EQ(went.path(), dir.filePath(QStringLiteral("VARENLUX1000-LISFramesWent.txt")));
  QSet<int32_t> held;
  ASSERT_TRUE(went.read(held));
  EXPECT_TRUE(held.isEmpty());
  ASSERT_TRUE(went.add({12, 7}));
  ASSERT_TRUE(went.add({30}));
  ASSERT_TRUE(went.read(held));
  EXPECT_EQ(held, (QSet<int32_t>{7, 12, 30}));
  ASSERT_TRUE(went.forget({12, 99}));
  ASSERT_TRUE(went.read(held));
  EXPECT_EQ(held, (QSet<int32_t>{7, 30}));
  {
    QFile cut(went.path());
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write("7\n30\n12");  // 123 was being written
  }
  ASSERT_TRUE(went.read(held));
  EXPECT_EQ(held, (QSet<int32_t>{7, 30}));
  ASSERT_TRUE(went.forget({7, 30}));
  EXPECT_FALSE(QFile::exists(went.path()));
}

// One fault before a send; a send that fails leaves its results tagged, and the LIS screen sends them
// again. Each fault is a test of its own, so that the faults' waits on the link timers run side by side.
struct LineFault {
  const char* name;
  lissim::Fault fault;
  int count;
};

class FaultyLine : public UploadSession, public ::testing::WithParamInterface<LineFault> {};

TEST_P(FaultyLine, LosesAndDuplicatesNothing) {
  command->StartLIS(channel);
  QMap<QString, int32_t> finishedBySpecimen;
  for (int i = 1; i <= 8; ++i) {
    const QString specimen = QStringLiteral("F%1").arg(i);
    finishedBySpecimen.insert(specimen, finished(specimen, 0.5 * i));
  }
  sim.injectFault(GetParam().fault, GetParam().count);
  sendAndWait(tagged());
  // Whatever is still tagged goes on a quiet line.
  for (int attempt = 0; attempt < 3 && !tagged().isEmpty(); ++attempt) sendAndWait(tagged());
  EXPECT_TRUE(tagged().isEmpty());

  // The LIS holds each finished result exactly once, as a first send, and every booking matches.
  QMap<QString, int> atTheLis;
  for (const lissim::DeliveredResult& d : sim.state().results) {
    ++atTheLis[d.specimen];
    EXPECT_EQ(d.status, "F") << d.specimen.toStdString();
  }
  EXPECT_EQ(atTheLis.keys(), finishedBySpecimen.keys());
  for (auto it = atTheLis.begin(); it != atTheLis.end(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  for (int32_t id : finishedBySpecimen) EXPECT_EQ(booked.value(id), 1) << id;
  // The fault did meet the line: the simulator is idle only once it has used up every fault.
  EXPECT_TRUE(sim.waitFor([](const lissim::SimulatorState& s) { return s.idle; }, 15000));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultyLine,
                         ::testing::Values(LineFault{"HangUpAfterTheFifthFrame", lissim::Fault::Hangup, 5},
                                           LineFault{"NoiseBeforeAReply", lissim::Fault::ReplyNoise, 2},
                                           LineFault{"ARunOfNaks", lissim::Fault::Nak, 3},
                                           LineFault{"ALostReplyTheFrameComesAgain", lissim::Fault::LostAck, 2},
                                           LineFault{"TheLisInterrupts", lissim::Fault::Interrupt, 1},
                                           LineFault{"BusyAtTheFirstEnquiry", lissim::Fault::Busy, 1}),
                         [](const ::testing::TestParamInfo<LineFault>& info) { return std::string(info.param.name); });

}  // namespace
