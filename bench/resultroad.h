#pragma once
// What the result-road benchmark and the result driver share: a main database on the demo catalogue
// holding a number of finished TSH results (built once per size, in a temporary folder, with the
// settings pointing at it), lab-like sample numbering, the analyser's result record and a holder that
// answers the temperature call-back at once.
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <map>
#include <memory>

#include "bench/plainstatements.h"
#include "database/maindatabase.h"
#include "platform/core/clock.h"
#include "platform/core/eventchannel.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "results/main.h"
#include "schema/databasecreator.h"

namespace resultroad {

constexpr int kResultsPerSample = 4;
constexpr int32_t kKitTSH = 1;
constexpr int32_t kCount = 60000;
constexpr int kSequences = 1000;

// Lab-like numbering: sequences 1 to 1000 and cups 1 to 99 come round again and again.
inline int16_t cupOf(int n) { return static_cast<int16_t>(n % 99 + 1); }
inline int16_t sequenceOf(int n) { return static_cast<int16_t>(n % kSequences + 1); }

// Stores finished TSH results, kResultsPerSample to a patient sample with lab-like numbering, in one
// transaction, as a lab's database holds them.
inline void addFinishedResults(sqlite3* db, int storedResults) {
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  {
    benchsupport::PlainStatements sampleRows(
        db, {"INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_SeqNum) VALUES (?1, 1, 20, ?2, ?3)",
             "INSERT INTO PatientSamples (PS_SamplesID) VALUES (?1)"});
    benchsupport::PlainStatements resultRow(
        db, {"INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_TestUnitLot, "
             "Res_ReplicateNum, Res_CalcAnswer, Res_CorrectedCPS) VALUES (?1, 1, 1, 20, 11, ?2, 2.5, 60000)"});
    for (int s = 1; s <= storedResults / kResultsPerSample; ++s) {
      sampleRows.run({s, cupOf(s), sequenceOf(s)});
      for (int r = 0; r < kResultsPerSample; ++r) resultRow.run({s, r + 1});
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The demo catalogue with a number of finished TSH results, built once per size; the settings point
// at the one a benchmark asks for.
class ResultRoadDatabase {
 public:
  // `copy` tells apart databases of one size, for benchmarks that need two alike.
  static ResultRoadDatabase& withResults(int storedResults, int copy = 0) {
    static QTemporaryDir settings;
    static std::map<std::pair<int, int>, std::unique_ptr<ResultRoadDatabase>> databases;
    platform::Clock::setFixed(45950.25);
    qputenv(platform::SettingsStore::kLocationVariable, settings.filePath("settings.ini").toUtf8());
    auto& database = databases[{storedResults, copy}];
    if (!database) {
      // A second database of one size is a copy of the first, made in a fraction of the time.
      const auto first = databases.find({storedResults, 0});
      const QString source = copy != 0 && first != databases.end() && first->second ? first->second->path() : QString();
      database.reset(new ResultRoadDatabase(storedResults, source));
    }
    platform::SettingsStore::setValue(strongbox::MainDatabase::kSection, strongbox::MainDatabase::kPathKey,
                                      database->path());
    return *database;
  }
  QString path() const { return m_dir.filePath("main.db"); }
  int storedResults() const { return m_storedResults; }

 private:
  ResultRoadDatabase(int storedResults, const QString& copyOf) : m_storedResults(storedResults) {
    if (!copyOf.isEmpty()) {
      // What the write-ahead log holds goes into the file first: the copy is the file alone.
      sqlite3_exec(platform::db::Connection::open(copyOf)->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                   nullptr);
      if (QFile::copy(copyOf, path())) return;
    }
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).create(schema::DatabaseKind::Main, path());
    auto c = platform::db::Connection::open(path());
    sqlite3* db = c->handle();
    addFinishedResults(db, storedResults);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }
  QTemporaryDir m_dir;
  int m_storedResults;
};

// The holder: answers the temperature call-back at once.
class Holder : public reckoner::IMainEvents {
 public:
  explicit Holder(reckoner::Main& main) : m_main(main) { main.setEventListener(this); }
  void CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) override {
    m_main.UpdateCorrectedCPSResult(lResultID, lDiluentFactorID, globals::TEMP_OK);
  }
  void ResultComplete(globals::typeResultID&, QString&, int16_t&, globals::typeDoseResult&, int32_t&,
                      globals::enumStatus&) override {}
  void SampleComplete(globals::typeSampleInfo& sample) override { m_main.ProcessRatioTests(sample.lSampleID); }
  void AdjustmentComplete(int32_t&) override {}

 private:
  reckoner::Main& m_main;
};

class Counter : public platform::ISubscriber {
 public:
  bool OnPublisherEvent(int32_t, QVariant&) override {
    ++errors;
    return true;
  }
  int errors = 0;
};

inline QVariantMap measurement(int16_t sequence, int16_t cup) {
  QVariantList counts;
  for (int i = 0; i < 12; ++i) counts << kCount;
  return {{"lPreCount", 500},   {"lDarkCount", 0},   {"nSampleNumber", cup}, {"nSampleSequence", sequence},
          {"nControl", 0},      {"nAssayNumber", 1}, {"nAssayLot", 11},      {"nReagentLot", 21},
          {"lPMTCount", counts}};
}

// A Main as the benchmarks drive it: the holder answering its call-back, its errors counted.
class DrivenMain {
 public:
  DrivenMain() {
    m_channel->Subscribe(&errors, platform::kErrorEventId);
    main.EventChannelForErrorMonitor(m_channel);
  }
  // The tube entering the incubator: sample and pending result, as the home screen layer makes them;
  // answers the analyser's record of its measurement.
  QVariant makePending(int n) {
    const int16_t sequence = sequenceOf(n), cup = cupOf(n);
    const int32_t sampleId =
        main.CreateSample(sequence, cup, globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS).lSampleID;
    main.CreateResult(sampleId, kKitTSH, 11, globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS);
    return measurement(sequence, cup);
  }

  reckoner::Main main;
  Counter errors;

 private:
  std::shared_ptr<platform::IEventChannel> m_channel = platform::EventChannelFactory::CreateEventChannel();
  Holder m_holder{main};
};

}  // namespace resultroad
