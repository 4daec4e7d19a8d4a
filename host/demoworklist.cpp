#include "host/demoworklist.h"

#include "platform/db/connection.h"

namespace host {

using analysersim::DemoRun;

int DemoWorklist::add(const QString& mainDatabasePath, const DemoRun& run) {
  const auto db = platform::db::Connection::open(mainDatabasePath);
  int added = 0;
  db->runAtomically([&] {
    for (const DemoRun::Sample& s : run.samples()) {
      if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum = ?"), {s.accession}).toInt() > 0)
        continue;
      const int type = s.kind == DemoRun::Kind::Adjustor ? 3 : s.kind == DemoRun::Kind::Control ? 2 : 1;
      db->Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) "
                                 "VALUES (?, 0, ?, ?)"),
                  {type, s.cup, s.accession});
      const QVariant id = db->scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples"));
      switch (s.kind) {
        case DemoRun::Kind::Adjustor:
          db->Execute(QStringLiteral("INSERT INTO AdjustorSamples (AS_SamplesID, AS_AdjustorsID) VALUES (?, ?)"),
                      {id, s.adjustorId});
          break;
        case DemoRun::Kind::Control:
          db->Execute(QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) "
                                     "VALUES (?, ?, ?)"),
                      {id, s.controlId, s.controlLevel});
          break;
        case DemoRun::Kind::Patient:
          db->Execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName) VALUES (?, ?, ?)"),
                      {id, s.lastName, s.firstName});
          break;
      }
      ++added;
    }
  });
  return added;
}

}  // namespace host
