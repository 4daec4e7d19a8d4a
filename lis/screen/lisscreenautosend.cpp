#include "lis/screen/lisscreenautosend.h"

#include "database/istrongbox.h"
#include "globals/varenluxglobals.h"
#include "lis/manager/factory.h"
#include "lis/manager/spacedtrail.h"
#include "lis/screen/lisscreenconfigdata.h"
#include "lis/screen/lisscreencontrolpanel.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenenums.h"
#include "lis/screen/lisscreenrepetitivetests.h"
#include "lis/screen/lisscreensendtagonly.h"
#include "lis/screen/lisscreentestdata.h"
#include "lis/screen/modglobals.h"
#include "lis/screen/resultqueuemanager.h"
#include "platform/db/connection.h"
#include "schema/dueconditions.h"

#include <QElapsedTimer>
#include <algorithm>
#include <limits>

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("LISScreenAutoSend");
constexpr int32_t kResultComplete = 2;
constexpr int32_t kSampleComplete = 3;
constexpr int32_t kStoppedRunClosed = 15;
// Entries read at a time when the catch-up runs whole.
constexpr int kWholeCatchUpSlice = 1000;

template <typename Record>
Record recordIn(const QVariant& vData) {
  if (vData.metaType() != QMetaType::fromType<Record>()) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
  return vData.value<Record>();
}

[[noreturn]] void raiseRuntime(int32_t number) { throw platform::Error::runtime(number); }
}  // namespace

using hostlink::withSpacedTrail;

LISScreenAutoSend::LISScreenAutoSend(std::shared_ptr<hostlink::ILISMgrCommand> command)
    : m_objLISCommand(command ? std::move(command) : hostlink::Factory().Command()) {
  setSliceClock({});
}

void LISScreenAutoSend::setSliceClock(std::function<int64_t()> milliseconds) {
  if (!milliseconds) {
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    milliseconds = [steady] { return static_cast<int64_t>(steady->elapsed()); };
  }
  m_sliceClock = std::move(milliseconds);
}

LISScreenAutoSend::~LISScreenAutoSend() {
  if (m_objRepetitiveTests) m_objRepetitiveTests->DestroyBindingCollection();
  if (m_objSendTagOnly) m_objSendTagOnly->DestroyBindingCollection();
}

void LISScreenAutoSend::raiseError(int32_t number, const QString& source) {
  if (m_listener) m_listener->ErrorEvent(number, source, QString());
}

void LISScreenAutoSend::Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper,
                             const std::shared_ptr<LISScreenConfigData>& objConfigData,
                             const std::shared_ptr<LISScreenControlPanel>& objControlPanel,
                             const std::shared_ptr<LISScreenTestData>& objTestData) {
  try {
    if (!objDAWrapper || !objConfigData || !objControlPanel) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
    m_objDAWrapper = objDAWrapper;
    m_objConfigData = objConfigData;
    m_objControlPanel = objControlPanel;
    m_objSendTagOnly = std::make_unique<LISScreenSendTagOnly>();
    m_objDAWrapper->CreateDataMember(RESULTS_SEND_TAG_ONLY, QStringLiteral("Res_ID = 0"));
    m_objSendTagOnly->Init(m_objDAWrapper->Strongbox(), objTestData);
    m_objRepetitiveTests = std::make_unique<LISScreenRepetitiveTests>();
    // Opened on no row: every check fetches its sample's results.
    m_objDAWrapper->CreateDataMember(REPETITIVE_TEST_RESULTS, QStringLiteral("Sam_ID = 0"));
    m_objRepetitiveTests->Init(m_objDAWrapper->Strongbox());
  } catch (platform::Error& e) {
    e.addSpacedTrail(kClass, QStringLiteral("Init"));
    raiseError(e.number(), e.source());
  }
}

void LISScreenAutoSend::Destruct() {
  if (m_objSendTagOnly) m_objSendTagOnly->DestroyBindingCollection();
}

bool LISScreenAutoSend::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  try {
    if (lEventID == kResultComplete) {
      const auto record = recordIn<globals::typeResultID>(vData);
      if (!m_objConfigData) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
      const Outcome outcome = resultComplete(record.lResultID, record.enSampleType);
      if (judgedNotToSend(outcome, record.enSampleType)) judged(QStringLiteral("RASD_ResultsID = ?1"), record.lResultID);
    } else if (lEventID == kSampleComplete) {
      const auto record = recordIn<globals::typeSampleInfo>(vData);
      if (!m_objConfigData) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
      if (record.enSampleType == globals::SAMPLE_PATIENT) sampleComplete(record.lSampleID);
    } else if (lEventID == kStoppedRunClosed) {
      const auto samples = recordIn<QList<int32_t>>(vData);
      if (!m_objConfigData || !m_objDAWrapper) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
      for (const int32_t sampleId : samples) stoppedRunSampleClosed(sampleId);
    }
  } catch (platform::Error& e) {
    e.addSpacedTrail(kClass, QStringLiteral("ISubscriber_OnPublisherEvent"));
    raiseError(e.number(), e.source());
    return false;
  }
  return true;
}

bool LISScreenAutoSend::autosendOn(int32_t sampleType) {
  switch (sampleType) {
    case globals::SAMPLE_PATIENT: return m_objConfigData->AutosendPatientResults();
    case globals::SAMPLE_CONTROL: return m_objConfigData->AutosendControlResults();
    case globals::SAMPLE_ADJUSTOR: return m_objConfigData->AutosendAdjustorResults();
    case globals::SAMPLE_VERIFIER: return m_objConfigData->AutosendVerifierResults();
    default: return false;
  }
}

LISScreenAutoSend::Outcome LISScreenAutoSend::resultComplete(int32_t resultId, int32_t sampleType) {
  return autosendOn(sampleType) ? ProcessAutosend(resultId, false) : Outcome::Declined;
}

bool LISScreenAutoSend::judgedNotToSend(Outcome outcome, int32_t sampleType) {
  return outcome == Outcome::Declined || outcome == Outcome::NoRow ||
         (outcome == Outcome::Held && sampleType != globals::SAMPLE_PATIENT);
}

void LISScreenAutoSend::sampleComplete(int32_t sampleId) {
  if (m_objConfigData->AutosendPatientResults()) ProcessRepetitiveTests(sampleId);
  // The results of its repeated tests, as member 105 pairs them (those that event 2 held).
  judged(QStringLiteral("RASD_ResultsID IN (SELECT r.Res_ID FROM Results AS r "
                        "JOIN Kits AS k ON k.Kits_ID = r.Res_KitsID JOIN Tests AS t ON t.Tests_ID = k.Kits_TestsID "
                        "WHERE r.Res_SamplesID = ?1 AND t.Tests_NumOfRepeatTests > 0)"),
         sampleId);
}

void LISScreenAutoSend::stoppedRunSampleClosed(int32_t sampleId) {
  const auto connection = m_objDAWrapper->Strongbox()->GetDBConnection();
  std::vector<std::pair<int32_t, int32_t>> interrupted;  // result, its type
  {
    // Through the sample's few rows: its status is only checked (+), so that the engine never walks the
    // status index, which holds every interrupted result of the history.
    auto query = connection->prepareCached(QStringLiteral(
        "SELECT Res_ID, Res_Type FROM Results WHERE Res_SamplesID = ?1 AND +Res_Status = ?2 AND "
        "EXISTS (SELECT 1 FROM ResultAutoSendsDue WHERE RASD_ResultsID = Res_ID) ORDER BY Res_ID"));
    query->bindAll({sampleId, static_cast<int>(globals::STATUS_INTERRUPTED)});
    while (query->step()) interrupted.emplace_back(query->value(0).toInt(), query->value(1).toInt());
  }
  for (const auto& [resultId, sampleType] : interrupted) {
    const Outcome outcome = resultComplete(resultId, sampleType);
    if (judgedNotToSend(outcome, sampleType)) judged(QStringLiteral("RASD_ResultsID = ?1"), resultId);
  }
  if (connection->scalar(QStringLiteral("SELECT Sam_Type FROM Samples WHERE Sam_ID = ?"), {sampleId}).toInt() ==
      globals::SAMPLE_PATIENT)
    sampleComplete(sampleId);
}

void LISScreenAutoSend::judged(const QString& which, int32_t id) {
  m_objDAWrapper->Strongbox()->GetDBConnection()->Execute(QStringLiteral("DELETE FROM ResultAutoSendsDue WHERE ") + which,
                                                          {id});
}

std::vector<LISScreenAutoSend::Due> LISScreenAutoSend::resultsToJudge(int maxResults) {
  if (!m_objConfigData || !m_objDAWrapper) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
  const auto connection = m_objDAWrapper->Strongbox()->GetDBConnection();
  // Through the record by its key, in the order the results entered it; the condition stays, so that
  // only a finished result never sent, tagged or cleared is judged, whatever wrote the record.
  static const QString text = QStringLiteral(
                                  "SELECT d.RASD_ID, r.Res_ID, r.Res_Type, r.Res_SamplesID, s.Sam_Status = ?1 "
                                  "FROM ResultAutoSendsDue AS d CROSS JOIN Results AS r ON r.Res_ID = d.RASD_ResultsID "
                                  "LEFT JOIN Samples AS s ON s.Sam_ID = r.Res_SamplesID "
                                  "WHERE d.RASD_ID > ?2 AND d.RASD_ID <= ?3 AND %1 "
                                  "ORDER BY d.RASD_ID LIMIT ?4")
                                  .arg(schema::DueConditions::resultToJudge(QStringLiteral("r")));
  auto query = connection->prepareCached(text);
  query->bindAll({static_cast<int>(globals::STATUS_FINISHED), static_cast<qlonglong>(m_catchUpAt),
                  static_cast<qlonglong>(m_catchUpEnd), maxResults});
  std::vector<Due> due;
  while (query->step())
    due.push_back({query->value(0).toLongLong(), query->value(1).toInt(), query->value(2).toInt(), query->value(3).toInt(),
                   query->value(4).toInt() != 0});
  return due;
}

bool LISScreenAutoSend::catchUpStep(const std::function<void()>& work) {
  try {
    withSpacedTrail(kClass, "QueueUnsentResults", work);
    return true;
  } catch (platform::Error& e) {
    raiseError(e.number(), e.source());
    return false;
  }
}

void LISScreenAutoSend::BeginCatchUp() {
  m_catchingUp = false;
  m_catchUpAt = 0;
  m_catchUpSamples.clear();
  // Entries are keyed in the order they are made and never reuse a key: everything up to the last one
  // now was left by an earlier run, everything after it finishes in this one and has its own event.
  m_catchingUp = catchUpStep([&] {
    if (!m_objDAWrapper) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
    m_catchUpEnd = m_objDAWrapper->Strongbox()->GetDBConnection()->scalar(
        QStringLiteral("SELECT COALESCE(MAX(RASD_ID), 0) FROM ResultAutoSendsDue")).toLongLong();
  });
}

LISScreenAutoSend::CatchUpProgress LISScreenAutoSend::CatchUpSlice(int maxResults, int maxMs) {
  CatchUpProgress progress;
  if (!m_catchingUp) return progress;
  const int64_t started = m_sliceClock();
  std::vector<Due> due;
  // A record that cannot be read ends the catch-up: what it holds stays for the next start.
  if (!catchUpStep([&] { due = resultsToJudge(std::max(1, maxResults)); })) {
    m_catchingUp = false;
    return progress;
  }
  // Those judged not to send leave together at the end of the slice, in one transaction. A stop before
  // then only has them judged again.
  std::vector<int32_t> declined;
  // A patient result held for its series waits for its sample's event 3: the sample is finished, so
  // that event came (and took the result off the record) or was lost.
  QList<int32_t> samples;
  for (const Due& result : due) {
    if (progress.judged > 0 && m_sliceClock() - started >= maxMs) break;
    m_catchUpAt = result.entry;
    ++progress.judged;
    catchUpStep([&] {
      const Outcome outcome = resultComplete(result.resultId, result.sampleType);
      if (outcome == Outcome::Tagged) ++progress.tagged;
      if (judgedNotToSend(outcome, result.sampleType)) declined.push_back(result.resultId);
      if (outcome != Outcome::Held || result.sampleType != globals::SAMPLE_PATIENT) return;
      if (!result.sampleFinished)
        ++progress.held;
      else if (!samples.contains(result.sampleId) && !m_catchUpSamples.contains(result.sampleId))
        samples << result.sampleId;
    });
  }
  if (!declined.empty())
    catchUpStep([&] {
      m_objDAWrapper->Strongbox()->GetDBConnection()->runAtomically([&] {
        for (const int32_t id : declined) judged(QStringLiteral("RASD_ResultsID = ?1"), id);
      });
    });
  const auto& queue = g_objResultQueueManager();
  for (const int32_t sampleId : samples) {
    // Decided once in a catch-up, also when its held results come in different slices.
    m_catchUpSamples.insert(sampleId);
    catchUpStep([&] {
      const int before = queue ? queue->Count() : 0;
      sampleComplete(sampleId);
      if (queue) progress.tagged += queue->Count() - before;
    });
  }
  // Fewer entries than asked for, all judged: the record holds no more up to the mark.
  if (static_cast<int>(due.size()) < std::max(1, maxResults) && progress.judged == static_cast<int>(due.size()))
    m_catchingUp = false;
  progress.done = !m_catchingUp;
  return progress;
}

int LISScreenAutoSend::QueueUnsentResults() {
  BeginCatchUp();
  int tagged = 0;
  while (m_catchingUp) tagged += CatchUpSlice(kWholeCatchUpSlice, std::numeric_limits<int>::max()).tagged;
  return tagged;
}

LISScreenAutoSend::Outcome LISScreenAutoSend::ProcessAutosend(int32_t lResultID, bool skipHold) {
  return withSpacedTrail(kClass, "ProcessAutosend", [&] {
    if (!m_objSendTagOnly) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
    m_objSendTagOnly->NewResult();
    if (!m_objDAWrapper->Fetch(QStringLiteral("Res_ID = ?"), {lResultID}, RESULTS_SEND_TAG_ONLY)) return Outcome::NoRow;
    if (!skipHold && m_objSendTagOnly->HoldForRepeatTests()) return Outcome::Held;
    const bool zepMode = m_objConfigData->ZEPMode();
    if (!AutosendOK() && !zepMode) return Outcome::Declined;
    if (!namesItsSpecimen(lResultID)) return Outcome::Declined;
    const auto& queue = g_objResultQueueManager();
    if (!queue) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
    // The tag keeps a result for a later start: only one owed by the database's rule (it finished while
    // the LIS was switched on, or is decided while it is on). One that finished, and is decided, after
    // the LIS was switched off goes only while this host runs and the LIS takes it.
    if (owedLater(lResultID)) {
      m_objSendTagOnly->setSendTag(true);
      m_objDAWrapper->Update(RESULTS_SEND_TAG_ONLY);
    }
    queue->AddToQueue(lResultID);
    if (m_objControlPanel->LISActive() && !m_objControlPanel->LISInSessionFlag()) queue->SendQueue(*m_objLISCommand);
    return Outcome::Tagged;
  });
}

bool LISScreenAutoSend::owedLater(int32_t resultId) {
  static const QString owed = QStringLiteral("SELECT EXISTS (SELECT 1 FROM ResultAutoSendsDue WHERE RASD_ResultsID = ?) OR %1")
                                  .arg(schema::DueConditions::lisSwitchedOn());
  return m_objDAWrapper->Strongbox()->GetDBConnection()->scalar(owed, {resultId}).toInt() != 0;
}

bool LISScreenAutoSend::namesItsSpecimen(int32_t resultId) {
  const auto connection = m_objDAWrapper->Strongbox()->GetDBConnection();
  auto row = connection->prepareCached(QStringLiteral(
      "SELECT TRIM(COALESCE(s.Sam_AccessionNum, '')), s.Sam_ID, s.Sam_CupNum, COALESCE(t.Tests_Name, '') FROM Results AS r "
      "JOIN Samples AS s ON s.Sam_ID = r.Res_SamplesID LEFT JOIN Kits AS k ON k.Kits_ID = r.Res_KitsID "
      "LEFT JOIN Tests AS t ON t.Tests_ID = k.Kits_TestsID WHERE r.Res_ID = ?1"));
  row->bindAll({resultId});
  // A result whose sample is gone is no one's to send either; the fetch before found it.
  if (!row->step()) return false;
  if (!row->value(0).toString().isEmpty()) return true;
  if (m_listener)
    m_listener->ErrorEvent(kResultWithoutSpecimenHeld, kClass + QStringLiteral(" ProcessAutosend"),
                           QStringLiteral("result %1 (%2) of sample %3 in cup %4: held, not sent; give the sample its "
                                          "accession number, then send the result from the LIS screen")
                               .arg(resultId)
                               .arg(row->value(3).toString().trimmed())
                               .arg(row->value(1).toInt())
                               .arg(row->value(2).toInt()));
  return false;
}

bool LISScreenAutoSend::AutosendOK() {
  return withSpacedTrail(kClass, "AutosendOK", [&] {
    const int32_t status = m_objSendTagOnly->Status();
    if (status < globals::STATUS_FINISHED || status > 39) return false;
    if (m_objSendTagOnly->ResultType() != globals::SAMPLE_PATIENT) return true;
    if (!m_objConfigData->AutosendInvalidAdj() && !m_objSendTagOnly->AdjustmentValid()) return false;
    // A result of a kit past its date would reach the LIS as a plain final result: it waits for a person,
    // who may still send it by hand.
    if (m_objSendTagOnly->KitExpired()) return false;
    if (m_objConfigData->AutosendInvalidControl()) return true;
    return m_objSendTagOnly->InControl() == globals::IN_CONTROL;
  });
}

void LISScreenAutoSend::readSeries(RepeatSeries& series, int16_t& repeatCount) {
  while (!m_objDAWrapper->IsEOF(REPETITIVE_TEST_RESULTS)) {
    if (m_objRepetitiveTests->TestID() == kRepeatSeriesTestID) {
      series.emplace_back(m_objRepetitiveTests->ResultID(), m_objRepetitiveTests->ResultFlag());
      repeatCount = m_objRepetitiveTests->NumberOfRepeatTests();
    }
    m_objDAWrapper->MoveNext(REPETITIVE_TEST_RESULTS);
  }
}

void LISScreenAutoSend::ProcessRepetitiveTests(int32_t lSampleID) {
  withSpacedTrail(kClass, "ProcessRepetitiveTests", [&] {
    if (!m_objRepetitiveTests) raiseRuntime(platform::RuntimeError::ObjectVariableNotSet);
    RepeatSeries series;
    int16_t repeatCount = 0;
    if (!m_objDAWrapper->Fetch(QStringLiteral("Sam_ID = ? Order by Tests_ID ASC, Res_ID ASC"), {lSampleID},
                               REPETITIVE_TEST_RESULTS))
      return;
    // Samples marked with "%" are left alone, as the home screen layer leaves them.
    if (m_objRepetitiveTests->AccessionNumber().startsWith(QLatin1Char('%'))) return;
    const int32_t linked = m_objRepetitiveTests->LinkToSampleID();
    readSeries(series, repeatCount);
    if (linked > 0) {
      if (!m_objDAWrapper->Fetch(QStringLiteral("Sam_ID = ? Order by Tests_ID"), {linked}, REPETITIVE_TEST_RESULTS))
        throw platform::Error(kLinkedSampleWithoutResults, QString(), QString());
      readSeries(series, repeatCount);
    }
    if (series.size() == 1) {
      if (series.front().second == globals::RESULT_FLAG_NEGATIVE) ProcessAutosend(series.front().first, true);
    } else if (series.size() >= 2) {
      const int32_t chosen = MajorityQualitativeResultID(series, repeatCount);
      // The others count as sent only when the chosen one really goes.
      if (chosen > 0 && ProcessAutosend(chosen, true) == Outcome::Tagged) MarkOtherResultsAsSent(series, chosen);
    }
  });
}

int32_t LISScreenAutoSend::MajorityQualitativeResultID(const RepeatSeries& series, int16_t repeatCount) {
  return withSpacedTrail(kClass, "MajorityQualitativeResultID", [&]() -> int32_t {
    if (repeatCount == std::numeric_limits<int16_t>::max()) raiseRuntime(platform::RuntimeError::Overflow);
    if (static_cast<int>(series.size()) > repeatCount + 1) return 0;
    int negatives = 0, positives = 0;
    int32_t lowestNegative = 0, lowestPositive = 0;
    for (const auto& [id, flag] : series) {
      if (flag == globals::RESULT_FLAG_NEGATIVE) {
        ++negatives;
        if (lowestNegative == 0 || id < lowestNegative) lowestNegative = id;
      } else if (flag == globals::RESULT_FLAG_POSITIVE) {
        ++positives;
        if (lowestPositive == 0 || id < lowestPositive) lowestPositive = id;
      }
    }
    if (positives >= repeatCount) return lowestPositive;
    if (negatives >= repeatCount) return lowestNegative;
    return 0;
  });
}

void LISScreenAutoSend::MarkOtherResultsAsSent(const RepeatSeries& series, int32_t chosen) {
  withSpacedTrail(kClass, "MarkOtherResultsAsSent", [&] {
    for (const auto& [id, flag] : series) {
      if (id == chosen) continue;
      if (!m_objDAWrapper->Fetch(QStringLiteral("Res_ID = ?"), {id}, REPETITIVE_TEST_RESULTS)) continue;
      const int16_t count = m_objRepetitiveTests->SendCount();
      if (count == std::numeric_limits<int16_t>::max()) raiseRuntime(platform::RuntimeError::Overflow);
      m_objRepetitiveTests->setSendCount(static_cast<int16_t>(count + 1));
      m_objDAWrapper->Update(REPETITIVE_TEST_RESULTS);
    }
  });
}

}  // namespace hostpanel
