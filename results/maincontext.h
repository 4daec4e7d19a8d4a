#pragma once
// What one Main owns for its whole life and shares between its parts: the data object with its
// eighteen open data members, the bound records, the computation toolkit, the error publication, the
// event listener and the values kept from one instrument result to the next. Each member's current
// row is state shared between operations: a step reads the row that an earlier step positioned.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "database/datamembers.h"
#include "database/istrongbox.h"
#include "globals/varenluxglobals.h"
#include "platform/db/connection.h"
#include "platform/compute/cpscalculator.h"
#include "platform/compute/dosecalculator.h"
#include "platform/compute/replicatestatistics.h"
#include "results/heldreading.h"
#include "results/adjustmenthistory.h"
#include "results/adjustors.h"
#include "results/configparameters.h"
#include "results/controllevels.h"
#include "results/controlresult.h"
#include "results/errorpublisher.h"
#include "results/kitinfo.h"
#include "results/mainevents.h"
#include "results/newpatientsample.h"
#include "results/onlinedilutionfactor.h"
#include "results/qcevaluationlink.h"
#include "results/ratiodefconfig.h"
#include "results/ratioresults.h"
#include "results/results.h"
#include "results/retrievecontrolname.h"
#include "results/retrievetstctl.h"
#include "results/sampleinfo.h"
#include "results/testinfo.h"

namespace reckoner {

class MainContext {
 public:
  // Opens everything or fails as a whole: 0x80047799 without a configuration row, the data object's
  // or the binding's own error otherwise.
  MainContext();
  ~MainContext();
  MainContext(const MainContext&) = delete;
  MainContext& operator=(const MainContext&) = delete;

  // The data object, for any use: what a unit gathered for the result row is stored first.
  strongbox::IStrongbox& data() {
    storeGathered();
    return *m_data;
  }
  // For records made per use, which bind to the same data object.
  const std::shared_ptr<strongbox::IStrongbox>& dataObject() {
    storeGathered();
    return m_data;
  }
  // The member stands on a row (neither before the first nor after the last).
  bool onRow(strongbox::enumDataMembers member);

  // Saves the member's current row. When the save fails the pending changes are dropped, so that a
  // value that was never stored cannot reach the row at a later save or move.
  // Inside a unit a save of the result row (`Results`) is gathered instead: what the record changed
  // is handed to the row and stays pending there, and the row is written once with everything its
  // steps changed, before anything could read it otherwise (see storeGathered). A result's steps
  // each change a few of its columns; this writes its row once instead of at every step.
  void save(strongbox::enumDataMembers member);
  // Writes the gathered changes of the result row. Done before a fetch, find or save of a member
  // that reads the Results table or several tables, before the data object is handed out (`data`,
  // `dataObject`), before QC evaluation reads the result, and at the end of the unit. A failure is
  // handled as that of a save, and raised.
  void storeGathered();
  // Whether saves of the result row are gathered inside a unit (the default); off, each save writes
  // at once, as outside a unit.
  void gatherResultSaves(bool gather) { m_gatherResultSaves = gather; }
  // Fetch with a condition whose ? placeholders take the values in order, answering whether a first
  // row is current. Values never go into the text: the text repeats and its prepared statement is reused.
  // The kits and adjustments that a result looks up are mostly those of the result before: inside a
  // unit, when the member holds the rows of the same condition and values and nothing can have
  // changed them since (no other connection has committed, and every change of this connection since
  // is a save through `save` of a member of another table), the member goes back to its first row
  // instead, dropping what its record had not handed in, as a Fetch would.
  bool fetch(strongbox::enumDataMembers member, const QString& condition, const QVariantList& values = {});
  // Fetch of one row by the member's key ("Sam_ID = ?"). Inside a unit, a row that such a fetch, or a
  // fetch by another condition that found that row alone, placed while a unit held the write lock,
  // that the record still shows and that nothing was written over since (no other connection has
  // committed, and every change of this connection since is a save of other rows) is shown again
  // from the rows held, its record's unsaved changes dropped: a Fetch would read the same row again.
  // Only Samples and Results take this way; a kit found alone by another condition answers its own
  // key the same way.
  bool fetchByKey(strongbox::enumDataMembers member, const QString& condition, int32_t key);
  // A Find of the row whose key column holds `key`, from the member's first row.
  bool findByKey(strongbox::enumDataMembers member, QLatin1StringView keyColumn, int32_t key);

  // Runs one instrument result as one transaction: everything it stores is committed together, or,
  // when any write or read of the database failed or the commit itself fails, nothing of it is kept
  // (the failure is published under `procedure`) and the result stays pending for a retry. A row
  // refused by a constraint is not such a failure: the road's own answer to it is stored. Inside a
  // unit already running, the body just joins it. The holder's completion events wait for the
  // commit: they read what was stored through other connections, and a result that was not kept is
  // not announced.
  void storeAsOneUnit(const QString& procedure, const std::function<void()>& body);
  // Runs `event` once the unit in hand is kept (at once outside a unit); a unit not kept drops it.
  void raiseOrDefer(std::function<void()> event);

  // The events, each handed the raiser's own copies.
  void setListener(IMainEvents* listener) { m_listener = listener; }
  void raiseCheckTemperatureHistory(int32_t resultId, int32_t diluentFactorId);
  void raiseResultComplete(const globals::typeResultID& resultId, const QString& accession, int16_t cup,
                           const globals::typeDoseResult& dose, int32_t testId, int32_t status);
  void raiseSampleComplete(const globals::typeSampleInfo& sample);
  void raiseAdjustmentComplete(int32_t adjustmentId);

  ErrorPublisher errors;

  platform::compute::CpsCalculator cpsCalculator;
  platform::compute::DoseCalculator doseCalculator;
  platform::compute::ReplicateStatistics replicateStatistics;

  ConfigParameters configParameters;
  TestInfo testInfo;
  SampleInfo sampleInfo;
  Results results;
  KitInfo kitInfo;
  NewPatientSample newPatientSample;
  Adjustors adjustors;
  RetrieveControlName retrieveControlName;
  AdjustmentHistory adjustmentHistory;
  OnLineDilutionFactor onLineDilutionFactor;
  ControlResult controlResult;
  RetrieveTstCtl retrieveTstCtl;
  ControlLevels controlLevels;
  RatioDefConfig ratioDefConfig;
  RatioResults ratioResults;

  QCEvaluationLink qcEvaluation;

  // Set by the creator, which follows the analyser's tubes: whether a tube of the sample stands where
  // the analyser measures. Asked only when one measurement matches more than one sample in process.
  std::function<bool(int32_t sampleId)> followsTubeOf;
  // Set by the creator, which knows the tubes whose kit waits for the analyser's carousel report: a
  // reading of such a tube is held on its result instead of being refused for want of a kit.
  KitWaitHolder* kitWaits = nullptr;
  // Set by the creator: told that a sample is finished, inside the unit that finished it, before its
  // completion event is raised (after that unit's commit).
  std::function<void(int32_t sampleId)> sampleFinishing;
  // The sample whose completion event the listener is being handed now; 0 outside that call.
  int32_t sampleCompleteRaised = 0;

  // Kept from one instrument result to the next, and set by the creator.
  int32_t currentSampleID = 0;
  int32_t preCount = 0;
  int32_t darkCount = 0;
  int32_t correctedCPS = 0;

 private:
  void openDataMembers();
  void teardown() noexcept;

  void undoUnit(int level) noexcept;

  // A row placed by a key fetch or find, and where in the database's history the record showed it last.
  struct PlacedRow {
    bool valid = false;
    int32_t key = 0;
    platform::db::ChangeStamp stamp;
    std::shared_ptr<const platform::db::TableInfo> table;
  };
  static const char* tableOf(strongbox::enumDataMembers member);
  // The key of the row that the member's record shows.
  int32_t shownKey(strongbox::enumDataMembers member) const;
  bool stillShows(strongbox::enumDataMembers member, int32_t key);
  void place(strongbox::enumDataMembers member, int32_t key);
  // A fetch by another condition that found one row holds what a key fetch of that row would.
  void placeIfAlone(strongbox::enumDataMembers member);

  // The rows a member holds from its last fetch inside a unit (kept past the unit's end: a later
  // unit asks again whether they are still as read), and how many changes of this connection since
  // are one-row saves of other tables.
  struct HeldRows {
    bool valid = false;
    QString condition;
    QVariantList values;
    platform::db::ChangeStamp stamp;
    uint64_t otherTableSaves = 0;
    QString table;
    // The member holds this one row (asked of kits only).
    bool oneRow = false;
  };
  static const char* heldTable(strongbox::enumDataMembers member);
  bool holdsSameRows(strongbox::enumDataMembers member, const QString& condition, const QVariantList& values);
  bool rowsUnchanged(const HeldRows& rows);
  // What a save changed: `changes` rows of the member's table.
  void noteSave(strongbox::enumDataMembers member, int64_t changes);

  // Writes the member's current row now.
  void store(strongbox::enumDataMembers member);
  // The member may read the Results table: a gathered result row must be written before it is used.
  static bool mayReadResults(strongbox::enumDataMembers member);
  // What a failed save leaves: the pending changes dropped and nothing held taken as read.
  void dropAfterFailedSave(strongbox::enumDataMembers member) noexcept;

  std::shared_ptr<strongbox::IStrongbox> m_data;
  bool m_gatherResultSaves = true;
  bool m_resultGathered = false;  // changes of the result row handed in and not yet written
  IMainEvents* m_listener = nullptr;
  std::unordered_map<int32_t, HeldRows> m_held;
  bool m_inUnit = false;
  std::unordered_map<int32_t, PlacedRow> m_placed;
  std::vector<std::function<void()>> m_deferredEvents;
};

}  // namespace reckoner
