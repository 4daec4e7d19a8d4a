// A status message whose handling failed at one of its writes is not acknowledged; the host stops and
// the analyser sends the message again to the host started anew. Each write of each message is failed
// in turn (the disk fills there, through the data layer's fault seam): the record that failed must leave
// no row and no step of the tube model behind (a message whose tube load is stored before its result
// fails keeps the tube load), and the message is sent again, to the same host and to a host started
// anew (which takes up where the tubes stood), the run played to its end, and every table must hold
// exactly the rows of the run without a fault: no second sample, result or adjustment, every link made,
// every tube's result made and finished. A message kept whole and sent again to a host started anew (the
// host stopped before its acknowledgement went out) stores nothing again and calls nothing lost.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"
#include "platform/db/tests/fulldiskvfs.h"
#include "results/reckonererror.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>

namespace frontdesk::testing {
namespace {

constexpr instrument::typeLoadTube kEmpty{255, 0, 0};

// One status message as the proxy publishes it: raw text, reagent volume, screen data and, when the
// analyser measured one, a result.
struct Message {
  QList<instrument::typeLoadTube> entries;
  int16_t lumControl = 0;
  int16_t location = 0;
  bool measured = false;
};

struct Scenario {
  const char* name;
  // Worklist rows before the run.
  std::function<void(strongbox::testsupport::StrongboxTestDatabase&)> worklist;
  std::vector<Message> messages;
  // The messages whose writes are failed in turn (indexes into `messages`).
  std::vector<size_t> failed;
  // Whether a failure anywhere in a failed message leaves none of its rows; not so for a message whose
  // tube load is stored before its result fails.
  bool nothingKept = true;
};

// Where the message comes again after its failure.
// A host started anew has the analyser's carousel report before the message comes again, or after it
// (the analyser sends the message it kept first, and reads its carousel for the host then).
enum class Resend { Never, SameHost, HostStartedAnew, HostStartedAnewCarouselAfter };

// Every row of every table of the main database, as text, table by table. The raw message log is left
// out (and its key's count): it keeps each message as it came, a message sent again included; so is
// the record of the records of the latest message stored, which each delivery notes.
using Tables = std::map<QString, QStringList>;

// One run of a scenario on a database of its own.
class ScenarioRun : public HomeFixture {
 public:
  void TestBody() override {}
  using HomeFixture::sampleCup;
  using HomeFixture::statusBody;
  using HomeFixture::testTube;

  // Plays the scenario. With `failAt`, the disk fills after that many writes of message `failed`;
  // when it did fill there, nothing of the record that failed may be kept, and with `resend`, the
  // message is sent again (to a host started anew: a new home screen layer, the carousel read again, as
  // the analyser does for a host that joins it) and the run played to its end; otherwise the run ends
  // there. Answers whether the disk filled.
  bool play(const Scenario& scenario, size_t failed, std::optional<int> failAt, Resend resend,
            platform::db::testing::FullDiskVfs& disk) {
    scenario.worklist(db);
    makeHome();
    startRun();
    m_firstNumber = messagesSent() + 1;
    bool filledThere = false;
    for (size_t i = 0; i < scenario.messages.size(); ++i) {
      const Message& message = scenario.messages[i];
      if (i != failed || !failAt) {
        EXPECT_TRUE(send(message, i)) << "message " << i << "\n" << errors.errorLines().join('\n').toStdString();
        continue;
      }
      const Tables before = tables();
      const QStringList modelBefore = model();
      disk.fillAfterWrites(*failAt);
      const bool kept = send(message, i);
      const bool filled = disk.isFull();
      filledThere = filled;
      disk.setFull(false);
      // Not kept exactly when a write of it failed: a message kept whole is acknowledged, no other.
      EXPECT_EQ(kept, !filled) << "message " << i << "\n" << errors.errorLines().join('\n').toStdString();
      if (!filled) {
        // Kept whole: a host killed before the acknowledgement went out leaves the message to a host
        // started anew, which stores nothing of it a second time and calls no part of it lost.
        if (resend != Resend::SameHost) {
          errors.clear();
          sendToAHostStartedAnew(message, i, resend);
          for (const int32_t lost : {reckoner::ReckonerError::AssayOrSampleNotFound, reckoner::ReckonerError::KitOrResultNotMatched,
                                     FrontdeskError::ResultWithoutTube, int32_t{platform::RuntimeError::TypeMismatch}})
            EXPECT_FALSE(errors.hasError(lost)) << "message " << i << " sent again after it was kept\n"
                                                << errors.errorLines().join('\n').toStdString();
        }
        continue;
      }
      if (scenario.nothingKept) {
        // A measured result comes after the tube load, which is kept by then, and with it where the tubes stood.
        const auto compared = [&](Tables all) {
          if (message.measured) all.erase(QStringLiteral("StoredTubeModel"));
          return all;
        };
        EXPECT_EQ(compared(tables()), compared(before)) << "message " << i << " left rows behind";
      }
      // Nor does the tube model stand a step on, with tubes of rows that were taken back. (A measured
      // result comes after the screen data that moved the tubes, kept by then.)
      if (!message.measured) {
        EXPECT_EQ(model(), modelBefore) << "message " << i;
      }
      if (resend == Resend::Never) return true;
      if (resend == Resend::SameHost) {
        EXPECT_TRUE(send(message, i)) << "message " << i << " sent again\n" << errors.errorLines().join('\n').toStdString();
      } else {
        sendToAHostStartedAnew(message, i, resend);
      }
      // A record not handled again goes to no handler at all (a screen record handed to the reagent
      // volume's mistook one record for the other).
      EXPECT_FALSE(errors.hasError(platform::RuntimeError::TypeMismatch)) << errors.errorLines().join('\n').toStdString();
    }
    return filledThere;
  }

  // The message sent again to a new home screen layer (in recovery mode, as the host starts it after a
  // run that did not end), the analyser's carousel report before or after it; the new layer takes up
  // where the tubes stood.
  void sendToAHostStartedAnew(const Message& message, size_t index, Resend resend) {
    makeHome();
    home->RecoveryModeON(true);
    // As the host starts: what a finished sample set off and a stop left owed is done first.
    home->DoOwedSampleSteps();
    if (resend == Resend::HostStartedAnew) carousel(demoCarousel());
    EXPECT_TRUE(send(message, index)) << "message " << index << " sent again\n" << errors.errorLines().join('\n').toStdString();
    if (resend == Resend::HostStartedAnewCarouselAfter) carousel(demoCarousel());
    // Taken up: settled by the message when it reports a tube, else on trial until one does (the rows
    // of the run compared at its end show every tube followed); never left.
    EXPECT_FALSE(errors.hasError(FrontdeskError::TubeModelNotTakenUp)) << errors.errorLines().join('\n').toStdString();
    const bool reportsATube = std::any_of(message.entries.begin(), message.entries.end(),
                                          [](const instrument::typeLoadTube& e) { return e.nTubeCode != kEmpty.nTubeCode; });
    if (reportsATube || message.lumControl == 255 || message.measured) {
      EXPECT_TRUE(errors.hasError(FrontdeskError::TubeModelTakenUp)) << errors.errorLines().join('\n').toStdString();
    }
  }

  // Every position of the tube model: what it shows and the result row it stands for.
  QStringList model() const {
    QStringList positions;
    for (const TubeCollection* collection : {&home->LoadChainCol(), &home->IncubatorCol(), &home->LuminometerCol()})
      for (const auto& tube : *collection)
        positions << QStringLiteral("%1/%2/%3/%4/%5").arg(tube->SampleID).arg(tube->Status).arg(tube->ResultID)
                         .arg(tube->CyclesToGo).arg(tube->TestColor);
    return positions;
  }

  Tables tables() {
    Tables all;
    const auto names = schema::testing::TestDataFolder::rows(
        db.main(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('RawData', "
                      "'StoredStatusRecords') ORDER BY name"));
    for (const auto& name : names) {
      const QString table = name.at(0).toString();
      QStringList rows;
      for (const auto& row : schema::testing::TestDataFolder::rows(db.main(), QStringLiteral("SELECT * FROM \"%1\"").arg(table))) {
        QStringList fields;
        for (const QVariant& field : row) fields << (field.isNull() ? QStringLiteral("NULL") : field.toString());
        // The raw message log's number goes with it.
        if (table == QLatin1String("sqlite_sequence") &&
            (fields.value(0) == QLatin1String("RawData") || fields.value(0) == QLatin1String("StoredStatusRecords")))
          continue;
        rows << fields.join(QLatin1Char('|'));
      }
      rows.sort();
      all[table] = rows;
    }
    return all;
  }

 private:
  // The analyser's number of the scenario's first message: the one after the start's.
  int m_firstNumber = 1;
  // Every part goes out, also after a refusal, as the proxy sends them; kept when all were taken. The
  // raw text differs from message to message (the analyser numbers them), and is the same when the
  // message comes again.
  bool send(const Message& message, size_t index) {
    bool kept = publish(instrument::RawMessage, QVariant(statusBody(m_firstNumber + static_cast<int>(index))));
    instrument::typeReagentVolume volume;
    volume.nReagentLoc = message.location;
    volume.nReagentLevel = 150;
    kept = publish(instrument::ReagentVolume, QVariant::fromValue(volume)) && kept;
    instrument::typeScreenData data;
    for (int i = 0; i < instrument::kLoadChainPositions; ++i) data.udtLoadChain[i] = {240, 0, 0};
    for (int i = 0; i < message.entries.size(); ++i) data.udtLoadChain[i] = message.entries[i];
    data.nLum_Control = message.lumControl;
    kept = publish(instrument::ScreenInfo, QVariant::fromValue(data)) && kept;
    if (message.measured) {
      instrument::typeTestResults r;
      r.nSampleNumber = 7;
      r.nSampleSequence = 4;
      r.nAssayNumber = kTSH;
      r.nAssayLot = 11;
      r.nReagentLot = 21;
      r.lDarkCount = 20;
      r.lPreCount = 500;
      for (int i = 0; i < instrument::kPMTCounts; ++i) r.lPMTCount[i] = 20000 + 20 + (i % 3) - 1;
      kept = publish(instrument::ResultInfo, QVariant::fromValue(r)) && kept;
    }
    return kept;
  }
};

// A sample cup and one tube of the test, the cup carried past the transfer point so that the tube is
// loaded into the incubator in the last message.
std::vector<Message> oneTube(int16_t cup, int16_t sequence, int16_t test, int16_t assayLot, int16_t location) {
  std::vector<Message> messages{{{ScenarioRun::sampleCup(cup, sequence), ScenarioRun::testTube(test, assayLot)}, 0, location}};
  for (int i = 0; i < 4; ++i) messages.push_back({{kEmpty}, 0, location});
  messages.push_back({{kEmpty, kEmpty}, 0, location});
  return messages;
}

std::vector<size_t> all(const std::vector<Message>& messages) {
  std::vector<size_t> indexes;
  for (size_t i = 0; i < messages.size(); ++i) indexes.push_back(i);
  return indexes;
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> list;
  {
    auto messages = oneTube(7, 4, 1, 11, 0);
    list.push_back({"patient tube load", [](auto&) {}, messages, all(messages)});
  }
  {
    auto messages = oneTube(40, 9, 1, 11, 0);
    list.push_back({"control tube load",
                    [](strongbox::testsupport::StrongboxTestDatabase& db) {
                      const int32_t id = db.addSample(globals::SAMPLE_CONTROL, 0, 40, QStringLiteral("CTL-1"));
                      db.execute(QStringLiteral("UPDATE ControlLevelSamples SET CLS_ControlsID = 1, CLS_LevelNum = 1 "
                                                "WHERE CLS_SamplesID = ?"),
                                 {id});
                    },
                    messages, all(messages)});
  }
  {
    auto messages = oneTube(50, 5, 1, 11, 0);
    list.push_back({"verifier tube load",
                    [](strongbox::testsupport::StrongboxTestDatabase& db) {
                      db.addSample(globals::SAMPLE_VERIFIER, 0, 50, QStringLiteral("VER-1"));
                    },
                    messages, all(messages)});
  }
  {
    // A single-level adjustor: its first replicate opens the adjustment, its second sets it measuring.
    std::vector<Message> messages{{{ScenarioRun::sampleCup(30), ScenarioRun::testTube(5, 15)}, 0, 2},
                                  {{ScenarioRun::testTube(5, 15)}, 0, 2}};
    for (int i = 0; i < 3; ++i) messages.push_back({{kEmpty}, 0, 2});
    messages.push_back({{kEmpty, kEmpty}, 0, 2});
    messages.push_back({{kEmpty}, 0, 2});
    list.push_back({"adjustor tube load",
                    [](strongbox::testsupport::StrongboxTestDatabase& db) {
                      const int32_t id = db.addSample(globals::SAMPLE_ADJUSTOR, 0, 30, QStringLiteral("ADJ-CORT"));
                      db.execute(QStringLiteral("UPDATE AdjustorSamples SET AS_AdjustorsID = 9 WHERE AS_SamplesID = ?"), {id});
                    },
                    messages, all(messages)});
  }
  {
    // The tube carried on into the luminometer and measured; the message after it prints the sample.
    auto messages = oneTube(7, 4, 1, 11, 0);
    messages.push_back({QList<instrument::typeLoadTube>(7, kEmpty)});
    for (int i = 3; i < 56; ++i) messages.push_back({});
    messages.push_back({{}, 255});
    messages.push_back({{}, 0, 0, true});
    const size_t measured = messages.size() - 1;
    messages.push_back({});
    list.push_back({"result finish", [](auto&) {}, messages, {measured}});
    // The message that brings the result also loads the next cup: its sample is stored before the
    // result, and the message sent again must not make the sample a second time.
    messages[measured].entries = {ScenarioRun::sampleCup(8, 5)};
    list.push_back({"cup load and result finish", [](auto&) {}, messages, {measured}, false});
  }
  return list;
}

// One test of each scenario, so that they run side by side.
class RepeatedStatusMessage : public ::testing::TestWithParam<size_t> {};

TEST_P(RepeatedStatusMessage, AFailedWriteKeepsNothingOfItsRecordAndTheMessageSentAgainEndsWithTheRowsOfARunWithoutFault) {
  platform::db::testing::FullDiskVfs disk;
  {
    const Scenario scenario = scenarios().at(GetParam());
    SCOPED_TRACE(scenario.name);
    Tables expected;
    {
      ScenarioRun run;
      run.play(scenario, 0, std::nullopt, Resend::Never, disk);
      expected = run.tables();
    }
    ASSERT_FALSE(expected.at(QStringLiteral("Results")).isEmpty());
    int failedWrites = 0;
    for (const size_t failed : scenario.failed) {
      for (const Resend resend : {Resend::SameHost, Resend::HostStartedAnew, Resend::HostStartedAnewCarouselAfter}) {
        // Each write of the message in turn, until the message is handled before the disk fills.
        for (int failAt = 0; failAt < 200; ++failAt) {
          SCOPED_TRACE(::testing::Message() << "message " << failed << ", disk full after " << failAt << " writes, "
                                            << (resend == Resend::SameHost          ? "sent again to the same host"
                                                : resend == Resend::HostStartedAnew ? "sent again to a host started anew"
                                                                                    : "sent again to a host started anew, "
                                                                                      "its carousel read after"));
          ScenarioRun run;
          const bool filled = run.play(scenario, failed, failAt, resend, disk);
          if (filled) ++failedWrites;
          const Tables got = run.tables();
          for (const auto& [table, rows] : expected) EXPECT_EQ(got.at(table), rows) << table.toStdString();
          if (!filled || ::testing::Test::HasFatalFailure()) break;
        }
      }
    }
    // The loop did fail writes: the messages do write.
    EXPECT_GT(failedWrites, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RepeatedStatusMessage, ::testing::Range(size_t{0}, scenarios().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           QString name = QString::fromLatin1(scenarios().at(info.param).name);
                           name.replace(QLatin1Char(' '), QLatin1Char('_'));
                           return name.toStdString();
                         });

// A cup the analyser plays again after an interrupted run, for a sample that run measured: the host
// holds it, and says so.
class CupPlayedAgainRun : public HomeFixture {
 public:
  void TestBody() override {}

  // The measured sample whose cup 30 the interrupted run loaded; the analyser's run after it begun.
  CupPlayedAgainRun() {
    m_measured = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_FINISHED, 30, QStringLiteral("PAT-9"));
    db.addResult(m_measured, 1, globals::STATUS_FINISHED);  // on the demo TSH kit
    execute(QStringLiteral("INSERT INTO AnalyserRuns (AR_ID, AR_InterruptedRunID) VALUES (1, 0), (2, 1)"));
    execute(QStringLiteral("INSERT INTO RunCups (RC_AnalyserRunsID, RC_SamplesID, RC_CupNum, RC_SeqNum) VALUES (1, ?, 30, 1)"),
            {m_measured});
    makeHome();
    startRun();
    m_message = statusBody(messagesSent() + 1);
  }
  // The status message that loads the cup again (the same each time it comes); answers whether it was kept.
  bool playCupAgain() {
    rawMessage(m_message);
    reagentVolume(0, 150);
    return screen({sampleCup(30, 1), testTube(kTSH, 11)});
  }
  size_t saidHeld() const { return errors.errors(FrontdeskError::CupPlayedAgainHeld).size(); }
  int heldRows() {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM RunCups WHERE RC_AnalyserRunsID = 2 AND RC_Held <> 0 AND RC_SamplesID = ?"),
                  {m_measured})
        .toInt();
  }
  int samples() { return scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(); }
  std::string said() const { return errors.errorLines().join(QLatin1Char('\n')).toStdString(); }

 private:
  int32_t m_measured = 0;
  QString m_message;
};

// The event that says a cup is held goes out once the hold is stored: a message whose writes fail (each
// in turn) says nothing of a hold it did not keep, and sent again, it holds the cup and says so once.
TEST(CupPlayedAgain, IsSaidHeldOnlyOnceItsHoldIsStored) {
  platform::db::testing::FullDiskVfs disk;
  int failedWrites = 0;
  for (int failAt = 0; failAt < 200; ++failAt) {
    SCOPED_TRACE(::testing::Message() << "disk full after " << failAt << " writes");
    CupPlayedAgainRun run;
    disk.fillAfterWrites(failAt);
    const bool kept = run.playCupAgain();
    const bool filled = disk.isFull();
    disk.setFull(false);
    if (!filled) {
      EXPECT_TRUE(kept) << run.said();
      EXPECT_EQ(run.heldRows(), 1);
      EXPECT_EQ(run.saidHeld(), 1u) << run.said();
      break;
    }
    ++failedWrites;
    EXPECT_FALSE(kept);
    EXPECT_EQ(run.heldRows(), 0);
    EXPECT_EQ(run.saidHeld(), 0u) << run.said();
    // The message comes again: the cup is held and said once, and no sample is made of it.
    EXPECT_TRUE(run.playCupAgain()) << run.said();
    EXPECT_EQ(run.heldRows(), 1);
    EXPECT_EQ(run.saidHeld(), 1u) << run.said();
    EXPECT_EQ(run.samples(), 1);
  }
  // The loop did fail writes: the hold does write.
  EXPECT_GT(failedWrites, 0);
}

}  // namespace
}  // namespace frontdesk::testing
